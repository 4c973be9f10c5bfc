// The "Send Email" dialog: recipients with suggestions, subject, a formatted body with the chosen
// signature, and the hand-over of the finished draft to the main window's sending.

import { useEffect, useMemo, useRef, useState } from 'react';
import {
  AlignCenter,
  AlignLeft,
  AlignRight,
  Bold,
  Italic,
  List,
  ListOrdered,
  Mail,
  Paperclip,
  RemoveFormatting,
  Underline,
  X,
} from 'lucide-react';
import { errorText, invoke } from '../foundation/bridge';
import { Modal } from '../foundation/Modal';
import { readEmailSignatures } from '../foundation/storage';
import { useTranslation } from '../i18n/LanguageProvider';
import { userText } from '../i18n/userText';
import type { Draft, EmailConfig, RecipientSuggestion } from './mailTypes';
import { composeBodies, splitSignature } from './messageBody';
import { RecipientField } from './RecipientField';
import { ccList, splitAddresses } from './recipients';
import { sanitizeEmailHtml } from './sanitizeEmailHtml';
import './mail.css';

export interface EmailComposerProps {
  /** The file name shown in the subject and, unless this is a share link, on the attachment line. */
  fileName: string;
  /** A share link: no file goes with the message. */
  link: boolean;
  /** The body's starting HTML (made of escaped texts), empty for most messages. */
  initialBody: string;
  /** Sends the draft; a rejection's text becomes the composer's notice. */
  send: (draft: Draft) => Promise<void>;
  onClose: () => void;
}

const FORMAT_BUTTONS = [
  { title: 'Bold', command: 'bold', icon: Bold },
  { title: 'Italic', command: 'italic', icon: Italic },
  { title: 'Underline', command: 'underline', icon: Underline },
  { title: 'Align left', command: 'justifyLeft', icon: AlignLeft },
  { title: 'Align center', command: 'justifyCenter', icon: AlignCenter },
  { title: 'Align right', command: 'justifyRight', icon: AlignRight },
  { title: 'Bulleted list', command: 'insertUnorderedList', icon: List },
  { title: 'Numbered list', command: 'insertOrderedList', icon: ListOrdered },
  { title: 'Clear formatting', command: 'removeFormat', icon: RemoveFormatting },
] as const;

/** The From line: the sender name and the address in angle brackets, or the address alone. */
export function fromLine(config: Pick<EmailConfig, 'from' | 'senderName'>): string {
  const name = config.senderName.trim();
  return name && config.from ? `${name} <${config.from}>` : config.from;
}

export function EmailComposer({ fileName, link, initialBody, send, onClose }: EmailComposerProps) {
  const { tr, t } = useTranslation();
  const [signatures] = useState(readEmailSignatures);
  const [signatureId, setSignatureId] = useState(signatures[0]?.id ?? '');
  const [subject, setSubject] = useState(`Send File : ${fileName}`);
  const [to, setTo] = useState('');
  const [ccText, setCcText] = useState('');
  const [chips, setChips] = useState<string[]>([]);
  const [from, setFrom] = useState({ address: '', line: '' });
  const [suggestions, setSuggestions] = useState<RecipientSuggestion[]>([]);
  const [notice, setNotice] = useState('');
  const [sending, setSending] = useState(false);
  const [textSize, setTextSize] = useState('3');
  const sendingRef = useRef(false);
  const mounted = useRef(true);
  const body = useRef<HTMLDivElement>(null);
  const lastRange = useRef<Range | null>(null);
  const signature = useMemo(() => signatures.find((s) => s.id === signatureId) ?? null, [signatures, signatureId]);

  useEffect(() => {
    mounted.current = true;
    if (body.current) body.current.innerHTML = initialBody;
    invoke<EmailConfig>('email_config').then(
      (config) => {
        if (!mounted.current) return;
        const address = typeof config?.from === 'string' ? config.from : '';
        setFrom({ address, line: fromLine({ from: address, senderName: typeof config?.senderName === 'string' ? config.senderName : '' }) });
        if (address === '') setNotice('Set up your sender in Settings > Email Config.');
      },
      (reason) => mounted.current && setNotice(errorText(reason)),
    );
    invoke<RecipientSuggestion[]>('email_recipients').then(
      (list) => mounted.current && Array.isArray(list) && setSuggestions(list.filter((s) => s && typeof s.email === 'string')),
      () => {},
    );
    return () => {
      mounted.current = false;
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  /** Remembers the selection when it lies inside the body. */
  const remember = () => {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || !body.current) return;
    const range = selection.getRangeAt(0);
    if (body.current.contains(range.commonAncestorContainer)) lastRange.current = range.cloneRange();
  };
  const format = (command: string, value?: string) => {
    const element = body.current;
    if (!element || sendingRef.current) return;
    element.focus();
    const selection = window.getSelection();
    if (selection && lastRange.current) {
      selection.removeAllRanges();
      selection.addRange(lastRange.current);
    }
    document.execCommand(command, false, value);
    remember();
  };

  const canSend = from.address !== '' && to.trim() !== '' && subject.trim() !== '' && !sending;
  const onSend = async () => {
    if (from.address === '' || to.trim() === '' || subject.trim() === '' || sendingRef.current || !body.current) return;
    sendingRef.current = true;
    setSending(true);
    setNotice('');
    try {
      const visible = body.current.innerText.replace(/\n+$/, '');
      const bodies = composeBodies(sanitizeEmailHtml(body.current.innerHTML), visible, signature);
      await send({
        to: splitAddresses(to),
        cc: ccList(chips, ccText),
        subject: subject.trim(),
        plain: bodies.plain,
        html: bodies.html,
        signatureImage: bodies.signatureImage,
      });
    } catch (reason) {
      if (mounted.current) setNotice(errorText(reason));
    } finally {
      sendingRef.current = false;
      if (mounted.current) setSending(false);
    }
  };
  const close = () => {
    if (!sendingRef.current) onClose();
  };

  const preview = signature ? splitSignature(signature) : null;
  return (
    <Modal label="Send Email" className="email-composer" onEscape={close} initialFocus=".recipient-to input">
      {tr(
        <>
          <header className="email-composer-header">
            <Mail size={18} />
            <h2>Send Email</h2>
            <button type="button" className="icon-btn" title="Close email" aria-label="Close email" disabled={sending} onClick={close}>
              <X size={17} />
            </button>
          </header>
          <div className="email-preview-fields">
            <label className="email-field">
              <span>From</span>
              <input type="text" readOnly value={from.line} data-no-translate />
            </label>
            <RecipientField label="To" className="recipient-to" value={to} onChange={setTo} suggestions={suggestions} placeholder="name@example.com" disabled={sending} />
            <RecipientField
              label="CC"
              className="recipient-cc"
              value={ccText}
              onChange={setCcText}
              chips={chips}
              onChips={setChips}
              suggestions={suggestions}
              placeholder="Optional"
              disabled={sending}
            />
            {signatures.length > 0 && (
              <label className="email-field">
                <span>Signature</span>
                <select value={signatureId} disabled={sending} onChange={(e) => setSignatureId(e.target.value)}>
                  <option value="">No Signature</option>
                  {signatures.map((s) => (
                    <option key={s.id} value={s.id} data-no-translate>
                      {s.name}
                    </option>
                  ))}
                </select>
              </label>
            )}
            <label className="email-field">
              <span>Subject</span>
              <input type="text" value={subject} disabled={sending} onChange={(e) => setSubject(e.target.value)} />
            </label>
            {!link && (
              <div className="email-preview-attachment">
                <Paperclip size={15} />
                {userText(fileName, 'email-attachment-name')}
              </div>
            )}
          </div>
          <div className="email-composer-tools" role="toolbar" aria-label="Formatting">
            {FORMAT_BUTTONS.map(({ title, command, icon: Icon }) => (
              <button key={command} type="button" className="icon-btn" title={title} aria-label={title} disabled={sending} onClick={() => format(command)}>
                <Icon size={16} />
              </button>
            ))}
            <select
              aria-label="Text size"
              title="Text size"
              value={textSize}
              disabled={sending}
              onChange={(e) => {
                setTextSize(e.target.value);
                format('fontSize', e.target.value);
              }}
            >
              <option value="2">Small</option>
              <option value="3">Normal</option>
              <option value="5">Large</option>
            </select>
          </div>
          <div
            ref={body}
            className="email-composer-body"
            contentEditable={!sending}
            suppressContentEditableWarning
            role="textbox"
            aria-multiline="true"
            aria-label={t('Message')}
            tabIndex={0}
            data-no-translate
            onMouseUp={remember}
            onKeyUp={remember}
            onInput={remember}
            onBlur={remember}
            onPaste={(e) => {
              e.preventDefault();
              document.execCommand('insertText', false, e.clipboardData.getData('text/plain'));
            }}
            onDragOver={(e) => {
              e.preventDefault();
              e.dataTransfer.dropEffect = 'none';
            }}
            onDrop={(e) => e.preventDefault()}
            onClick={(e) => {
              if ((e.target as Element).closest('a')) e.preventDefault();
            }}
          />
          {signature && preview && (
            <div className="email-signature-preview" aria-label={t('Signature preview')} data-no-translate>
              <span>{preview.before}</span>
              {signature.image && <img className="email-signature-image" alt="" src={`data:${signature.image.mime};base64,${signature.image.data}`} />}
              <span>{preview.after}</span>
            </div>
          )}
          {notice && (
            <p className="email-preview-notice" role="alert">
              {notice}
            </p>
          )}
          <div className="zarvo-dialog-actions">
            <button type="button" disabled={sending} onClick={close}>
              Cancel
            </button>
            <button type="button" className="primary email-send" disabled={!canSend} onClick={() => void onSend()}>
              {sending ? 'Sending email…' : 'Send Email'}
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}
