// The business contacts (add, edit, remove, import and export as CSV) or the sent history (the 15
// newest messages, with a way to reopen an attached PDF) of the History and Contact dialogs. Every
// stored contact is listed as far as it can be read, long values cut to fit in the display only, so
// that the user can mend or remove one that breaks the rules; a save sends the whole list back, each
// listed contact with the ref of the stored entry it came from. A stored list that cannot be read
// is shown as such and cannot be changed here, so that no save replaces it.

import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Download, FileText, Pencil, Plus, Trash2, Upload, UserPlus } from 'lucide-react';
import { errorText, invoke } from '../foundation/bridge';
import { Modal } from '../foundation/Modal';
import { useTranslation } from '../i18n/LanguageProvider';
import { rawTitle } from '../i18n/userText';
import { CONTACTS_CSV_MAX_BYTES, CONTACT_EMAIL_MAX, CONTACT_NAME_MAX, INVALID_CONTACTS_CSV, parseContactsCsv } from './contactsCsv';
import { importReport, mergeImportedContacts, type DuplicateDecision, type DuplicateQuestion } from './contactsImport';
import type { Contact, SentEmail } from './mailTypes';
import { HistoryTooltip, type TooltipTarget } from './HistoryTooltip';
import { shownText } from './shownText';

const HISTORY_SHOWN = 15;

interface ContactForm {
  /** The row being edited, or null for a new contact. */
  index: number | null;
  name: string;
  email: string;
}

const addressKey = (email: string) => email.trim().toLowerCase();

/** The recipients of a message, one per address ignoring case and surrounding blanks. */
export function historyRecipients(message: Pick<SentEmail, 'to' | 'cc'>): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const address of [...message.to, ...message.cc]) {
    const key = addressKey(address);
    if (key === '' || seen.has(key)) continue;
    seen.add(key);
    out.push(address.trim());
  }
  return out;
}

/** The 15 newest messages, newest first. */
export function newestMessages(list: readonly SentEmail[]): SentEmail[] {
  return list
    .slice()
    .sort((a, b) => b.sentAt - a.sentAt)
    .slice(0, HISTORY_SHOWN);
}

const LOCALES = { th: 'th-TH', zh: 'zh-CN', en: 'en-GB' } as const;

export interface ContactHistoryPanelProps {
  mode: 'history' | 'contacts';
  openFromHistory?: (path: string) => Promise<void>;
}

export function ContactHistoryPanel({ mode, openFromHistory }: ContactHistoryPanelProps) {
  const { tr, t, language } = useTranslation();
  const [contacts, setContacts] = useState<Contact[] | null>(null);
  // The stored contacts could not be read: the list stays unknown and nothing can be saved over it.
  const [contactsUnreadable, setContactsUnreadable] = useState(false);
  const [history, setHistory] = useState<SentEmail[] | null>(null);
  const [message, setMessage] = useState('');
  // The import's report, already translated with its counts put in.
  const [report, setReport] = useState('');
  const [working, setWorking] = useState(false);
  const [form, setForm] = useState<ContactForm | null>(null);
  const [duplicate, setDuplicate] = useState<(DuplicateQuestion & { answer: (d: DuplicateDecision) => void }) | null>(null);
  const [opening, setOpening] = useState<SentEmail | null>(null);
  const [tooltip, setTooltip] = useState<TooltipTarget | null>(null);
  const workingRef = useRef(false);
  const mounted = useRef(true);
  const fileInput = useRef<HTMLInputElement>(null);
  const tableArea = useRef<HTMLDivElement>(null);
  const hideTooltip = useCallback(() => setTooltip(null), []);

  useEffect(() => {
    mounted.current = true;
    invoke<Contact[]>('business_contacts').then(
      (list) => mounted.current && setContacts(Array.isArray(list) ? list : []),
      (reason) => {
        if (!mounted.current) return;
        setContactsUnreadable(true);
        setMessage(errorText(reason));
      },
    );
    if (mode === 'history') {
      invoke<SentEmail[]>('sent_email_history').then(
        (list) => mounted.current && setHistory(Array.isArray(list) ? list : []),
        (reason) => {
          if (!mounted.current) return;
          setHistory([]);
          setMessage(errorText(reason));
        },
      );
    }
    return () => {
      mounted.current = false;
      duplicateAnswer.current?.('cancel');
    };
  }, [mode]); // eslint-disable-line react-hooks/exhaustive-deps

  /** Runs one action at a time; its failure's text becomes the panel's message. */
  const run = async (action: () => Promise<void>) => {
    if (workingRef.current) return;
    workingRef.current = true;
    setWorking(true);
    setMessage('');
    setReport('');
    try {
      await action();
    } catch (reason) {
      if (mounted.current) setMessage(errorText(reason));
    } finally {
      workingRef.current = false;
      if (mounted.current) setWorking(false);
    }
  };

  const save = async (list: Contact[]) => {
    await invoke('save_business_contacts', { contacts: list });
    if (mounted.current) setContacts(list);
  };

  const submitForm = (e: FormEvent) => {
    e.preventDefault();
    if (!form || !contacts) return;
    const name = form.name.trim();
    const email = form.email.trim();
    if (name === '') {
      setMessage('Enter a contact name.');
      return;
    }
    if (contacts.some((c, i) => i !== form.index && addressKey(c.email) === email.toLowerCase())) {
      setMessage('This email is already in Contacts.');
      return;
    }
    const row = { name, email };
    const list = form.index === null ? [...contacts, row] : contacts.map((c, i) => (i === form.index ? row : c));
    void run(async () => {
      await save(list);
      if (mounted.current) setForm(null);
    });
  };

  const duplicateAnswer = useRef<((d: DuplicateDecision) => void) | null>(null);
  const ask = (question: DuplicateQuestion) =>
    new Promise<DuplicateDecision>((resolve) => {
      const answer = (decision: DuplicateDecision) => {
        duplicateAnswer.current = null;
        setDuplicate(null);
        resolve(decision);
      };
      duplicateAnswer.current = answer;
      setDuplicate({ ...question, answer });
    });

  const importFile = (file: File) =>
    run(async () => {
      if (file.size > CONTACTS_CSV_MAX_BYTES) throw new Error(INVALID_CONTACTS_CSV);
      const rows = parseContactsCsv(await file.text());
      const result = await mergeImportedContacts(contacts ?? [], rows, ask);
      if (!result || !mounted.current) return;
      if (result.added + result.replaced > 0) await save(result.contacts);
      if (mounted.current) setReport(importReport(t('Contacts imported: {added} added, {replaced} replaced, {skipped} skipped.'), result));
    });

  const contactName = useMemo(() => {
    const names = new Map<string, string>();
    for (const c of contacts ?? []) if (!names.has(addressKey(c.email))) names.set(addressKey(c.email), c.name);
    return names;
  }, [contacts]);

  const formatTime = (sentAt: number) => {
    const date = new Date(sentAt * 1000);
    const locale = LOCALES[language] ?? 'en-GB';
    return `${date.toLocaleDateString(locale)} ${date.toLocaleTimeString(locale)}`;
  };

  const contactForm = form && (
    <form className="contact-add" onSubmit={submitForm}>
      <label>
        Name
        <input type="text" required maxLength={CONTACT_NAME_MAX} value={form.name} disabled={working} onChange={(e) => setForm({ ...form, name: e.target.value })} />
      </label>
      <label>
        Email
        <input type="email" required maxLength={CONTACT_EMAIL_MAX} value={form.email} disabled={working} onChange={(e) => setForm({ ...form, email: e.target.value })} />
      </label>
      <div className="contact-actions">
        <button type="submit" className="primary" disabled={working}>
          Save contact
        </button>
        <button type="button" disabled={working} onClick={() => setForm(null)}>
          Cancel
        </button>
      </div>
    </form>
  );

  let content: ReactNode;
  if (mode === 'contacts') {
    content = (
      <>
        <div className="contact-actions" role="toolbar" aria-label="Contacts">
          {!form && (
            <button type="button" disabled={working || contacts === null} onClick={() => setForm({ index: null, name: '', email: '' })}>
              <Plus size={15} />
              Add Contact
            </button>
          )}
          <button type="button" disabled={working || form !== null || contacts === null} onClick={() => fileInput.current?.click()}>
            <Upload size={15} />
            Import CSV
          </button>
          <button type="button" disabled={working || !contacts || contacts.length === 0} onClick={() => void run(async () => void (await invoke('export_business_contacts')))}>
            <Download size={15} />
            Export CSV
          </button>
          <input
            ref={fileInput}
            type="file"
            accept=".csv,text/csv"
            hidden
            aria-label="Import contacts CSV file"
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = '';
              if (file) void importFile(file);
            }}
          />
        </div>
        {contactForm}
        <div className="contact-table-scroll">
          {contactsUnreadable ? (
            <p className="contact-empty">The saved contacts could not be read, so they cannot be changed here. Repair the contacts file or move it away, then open Contact again.</p>
          ) : contacts === null ? (
            <p>Loading…</p>
          ) : contacts.length === 0 ? (
            <p className="contact-empty">No contacts yet.</p>
          ) : (
            <table className="contact-history">
              <thead>
                <tr>
                  <th className="contact-name">Name</th>
                  <th className="contact-email">Email</th>
                  <th className="contact-row-actions">Actions</th>
                </tr>
              </thead>
              <tbody>
                {contacts.map((c, i) => (
                  <tr key={`${i}:${c.email}`}>
                    <td className="contact-value" data-no-translate>
                      {shownText(c.name)}
                    </td>
                    <td className="contact-value" data-no-translate>
                      {shownText(c.email)}
                    </td>
                    <td className="contact-row-actions">
                      <div className="contact-row-buttons">
                        <button type="button" disabled={working} onClick={() => setForm({ index: i, name: c.name, email: c.email })}>
                          <Pencil size={14} />
                          Edit
                        </button>
                        <button type="button" disabled={working} onClick={() => void run(() => save(contacts.filter((_, j) => j !== i)))}>
                          <Trash2 size={14} />
                          Remove
                        </button>
                      </div>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      </>
    );
  } else {
    const shown = history === null ? null : newestMessages(history);
    content = (
      <>
        {contactForm}
        <div className="mail-history-scroll" ref={tableArea}>
          {shown === null ? (
            <p>Loading…</p>
          ) : shown.length === 0 ? (
            <p>No sent email yet.</p>
          ) : (
            <table className="sent-history-table">
              <thead>
                <tr>
                  <th className="history-recipients">Recipients</th>
                  <th className="history-time">Time</th>
                  <th className="history-subject-cell">Subject</th>
                  <th className="history-attachment">Attachment</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((m) => (
                  <tr key={m.id}>
                    <td className="history-recipients">
                      {historyRecipients(m).map((address) => {
                        const name = contactName.get(addressKey(address));
                        return (
                          <div key={addressKey(address)} className="history-recipient">
                            {name !== undefined && (
                              <strong className="history-recipient-text" data-no-translate>
                                {shownText(name)}
                              </strong>
                            )}
                            <span className="history-recipient-text" data-no-translate>
                              {shownText(address)}
                            </span>
                            {name === undefined && (
                              <button
                                type="button"
                                className="history-add-contact"
                                disabled={working || contacts === null}
                                onClick={() => setForm({ index: null, name: '', email: address })}
                              >
                                <UserPlus size={13} />
                                Add Contact
                              </button>
                            )}
                          </div>
                        );
                      })}
                    </td>
                    <td className="history-time" data-no-translate>
                      {formatTime(m.sentAt)}
                    </td>
                    <td className="history-subject-cell">
                      <span
                        className="history-subject"
                        tabIndex={0}
                        data-no-translate
                        onMouseEnter={(e) => setTooltip({ element: e.currentTarget, text: m.subject, hover: true, focus: false })}
                        onMouseLeave={() => setTooltip((tip) => (tip && tip.focus ? { ...tip, hover: false } : null))}
                        onFocus={(e) => setTooltip({ element: e.currentTarget, text: m.subject, hover: false, focus: true })}
                        onBlur={() => setTooltip((tip) => (tip && tip.hover ? { ...tip, focus: false } : null))}
                      >
                        {m.subject}
                      </span>
                    </td>
                    <td className="history-attachment">
                      {m.attachmentName && m.pdfPath ? (
                        <button type="button" className="history-pdf-link" disabled={working} onClick={() => setOpening(m)}>
                          <FileText size={14} />
                          Attachment
                        </button>
                      ) : m.attachmentName ? (
                        <span className="history-attachment-label" {...rawTitle(m.attachmentName)}>
                          Attachment
                        </span>
                      ) : (
                        '—'
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
        {tooltip && <HistoryTooltip target={tooltip} area={tableArea.current} onGone={hideTooltip} />}
      </>
    );
  }

  return (
    <>
      {tr(
        <div className={`contact-history-panel contact-history-${mode}`}>
          {content}
          {message && (
            <p className="contact-history-message" role="status">
              {message}
            </p>
          )}
          {report && (
            <p className="contact-history-message" role="status" data-no-translate>
              {report}
            </p>
          )}
        </div>,
      )}
      {duplicate && <DuplicateDialog question={duplicate} />}
      {opening && (
        <OpenPdfQuestion
          message={opening}
          working={working}
          onCancel={() => setOpening(null)}
          onOpen={() =>
            void run(async () => {
              try {
                await openFromHistory?.(opening.pdfPath!);
              } finally {
                if (mounted.current) setOpening(null);
              }
            })
          }
        />
      )}
    </>
  );
}

function DuplicateDialog({ question }: { question: DuplicateQuestion & { answer: (d: DuplicateDecision) => void } }) {
  const { tr } = useTranslation();
  return (
    <Modal label="Duplicate email" className="mail-result-dialog duplicate-email-dialog" onEscape={() => question.answer('cancel')} initialFocus=".duplicate-skip">
      {tr(
        <>
          <h2>Duplicate email</h2>
          <p data-no-translate>{shownText(question.email)}</p>
          <dl>
            <dt>Existing name</dt>
            <dd data-no-translate>{shownText(question.existingName)}</dd>
            <dt>Imported name</dt>
            <dd data-no-translate>{shownText(question.importedName)}</dd>
          </dl>
          <div className="zarvo-dialog-actions">
            <button type="button" onClick={() => question.answer('cancel')}>
              Cancel import
            </button>
            <button type="button" className="duplicate-skip" onClick={() => question.answer('skip')}>
              Skip
            </button>
            <button type="button" className="primary" onClick={() => question.answer('replace')}>
              Replace
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}

function OpenPdfQuestion({ message, working, onCancel, onOpen }: { message: SentEmail; working: boolean; onCancel: () => void; onOpen: () => void }) {
  const { tr } = useTranslation();
  return (
    <Modal label="Close History and open this PDF?" className="mail-result-dialog history-open-confirm" onEscape={() => !working && onCancel()} initialFocus=".history-open-cancel">
      {tr(
        <>
          <h2>Close History and open this PDF?</h2>
          <p data-no-translate>{message.attachmentName}</p>
          <div className="zarvo-dialog-actions">
            <button type="button" className="history-open-cancel" disabled={working} onClick={onCancel}>
              Cancel
            </button>
            <button type="button" className="primary" disabled={working} onClick={onOpen}>
              Close History and open PDF
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}
