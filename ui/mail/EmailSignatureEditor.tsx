// The e-mail signatures, kept in the page's local storage: a list (the first is the default) and a
// form with a name and an editable text that may hold one inline image.

import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { ImagePlus, MoveDown, Trash2 } from 'lucide-react';
import { readEmailSignatures, writeEmailSignatures, type EmailSignature } from '../foundation/storage';
import { useTranslation } from '../i18n/LanguageProvider';
import { characterCount, FILLER_ATTRIBUTE, readSignatureText, SIGNATURE_IMAGE_ATTRIBUTE, textOffsetAt } from './signatureText';
import './mail.css';

export const SIGNATURE_IMAGE_MAX_BYTES = 524_288;
export const SIGNATURE_NAME_MAX = 80;
export const SIGNATURE_TEXT_MAX = 4000;

type SignatureImageData = NonNullable<EmailSignature['image']>;

/** A chosen picture as Base64, once it is known to be a PNG or JPEG of at most 512 KB that loads. */
export async function readSignatureImage(file: File): Promise<SignatureImageData> {
  if ((file.type !== 'image/png' && file.type !== 'image/jpeg') || file.size < 1 || file.size > SIGNATURE_IMAGE_MAX_BYTES) {
    throw new Error('Choose a PNG or JPEG image up to 512 KB.');
  }
  const mime = file.type;
  let data: string;
  try {
    const url = await new Promise<string>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(file);
    });
    data = url.slice(url.indexOf(',') + 1);
    await new Promise<void>((resolve, reject) => {
      const image = new Image();
      image.onload = () => resolve();
      image.onerror = () => reject(new Error('not an image'));
      image.src = `data:${mime};base64,${data}`;
    });
  } catch {
    throw new Error('Unable to read the image.');
  }
  return { mime, data };
}

/** Where an image goes: the remembered caret offset, else its current offset, else the end; never past the text. */
export function imagePlace(text: string, caret: number | null, current: number | undefined): number {
  const at = caret ?? current ?? text.length;
  return Math.max(0, Math.min(at, text.length));
}

interface Status {
  text: string;
  failure: boolean;
}

export function EmailSignatureEditor() {
  const { tr } = useTranslation();
  const [list, setList] = useState<EmailSignature[]>(readEmailSignatures);
  const [editing, setEditing] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [text, setText] = useState('');
  const [image, setImage] = useState<SignatureImageData | null>(null);
  const [imageOffset, setImageOffset] = useState<number | undefined>(undefined);
  const [reading, setReading] = useState(false);
  const [status, setStatus] = useState<Status | null>(null);
  const area = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const caret = useRef<number | null>(null);

  /** Draws the text with the image at its place into the editable area. */
  const paint = (nextText: string, nextImage: SignatureImageData | null, offset: number | undefined) => {
    const root = area.current;
    if (!root) return;
    root.replaceChildren();
    const at = nextImage ? Math.min(offset ?? nextText.length, nextText.length) : nextText.length;
    if (at > 0) root.append(nextText.slice(0, at));
    if (nextImage) {
      const img = document.createElement('img');
      img.setAttribute(SIGNATURE_IMAGE_ATTRIBUTE, '');
      img.className = 'email-signature-image';
      img.alt = '';
      img.src = `data:${nextImage.mime};base64,${nextImage.data}`;
      root.append(img);
    }
    if (at < nextText.length) root.append(nextText.slice(at));
    keepLastLineVisible();
  };
  /** A final line feed shows as an empty line only with a line break after it. */
  const keepLastLineVisible = () => {
    const root = area.current;
    if (!root) return;
    root.querySelectorAll(`br[${FILLER_ATTRIBUTE}]`).forEach((br) => br.remove());
    if (readSignatureText(root).text.endsWith('\n')) {
      const br = document.createElement('br');
      br.setAttribute(FILLER_ATTRIBUTE, '');
      root.append(br);
    }
  };

  useEffect(() => paint('', null, undefined), []); // eslint-disable-line react-hooks/exhaustive-deps

  const rememberCaret = () => {
    const root = area.current;
    const selection = window.getSelection();
    if (!root || !selection || selection.rangeCount === 0) return;
    const range = selection.getRangeAt(0);
    if (root.contains(range.startContainer)) caret.current = textOffsetAt(root, range.startContainer, range.startOffset);
  };
  /** Reads the edited text back: the image's place follows the text, and a deleted image leaves the signature. */
  const reread = () => {
    const root = area.current;
    if (!root) return;
    const read = readSignatureText(root);
    setText(read.text);
    if (image) {
      if (read.imageAt === null) {
        setImage(null);
        setImageOffset(undefined);
      } else {
        setImageOffset(read.imageAt);
      }
    }
  };
  const insertText = (value: string) => {
    const root = area.current;
    const selection = window.getSelection();
    if (!root || !selection || selection.rangeCount === 0 || !root.contains(selection.getRangeAt(0).startContainer)) return;
    const range = selection.getRangeAt(0);
    range.deleteContents();
    const node = document.createTextNode(value);
    range.insertNode(node);
    range.setStartAfter(node);
    range.collapse(true);
    selection.removeAllRanges();
    selection.addRange(range);
    keepLastLineVisible();
    reread();
    rememberCaret();
  };

  const clearForm = () => {
    setEditing(null);
    setName('');
    setText('');
    setImage(null);
    setImageOffset(undefined);
    caret.current = null;
    paint('', null, undefined);
  };
  const edit = (signature: EmailSignature) => {
    setEditing(signature.id);
    setName(signature.name);
    setText(signature.text);
    setImage(signature.image ?? null);
    setImageOffset(signature.imageOffset);
    caret.current = null;
    setStatus(null);
    paint(signature.text, signature.image ?? null, signature.imageOffset);
  };
  const store = (next: EmailSignature[], done: string): boolean => {
    try {
      writeEmailSignatures(next);
    } catch (error) {
      setStatus({ text: (error as Error).message, failure: true });
      return false;
    }
    setList(next);
    setStatus({ text: done, failure: false });
    return true;
  };
  const remove = (id: string) => {
    if (store(
      list.filter((s) => s.id !== id),
      'Signature removed.',
    ) && editing === id) clearForm();
  };
  const chooseImage = async (file: File) => {
    setReading(true);
    setStatus(null);
    try {
      const picture = await readSignatureImage(file);
      const at = imagePlace(text, caret.current, image ? imageOffset : undefined);
      setImage(picture);
      setImageOffset(at);
      paint(text, picture, at);
    } catch (error) {
      setStatus({ text: (error as Error).message, failure: true });
    } finally {
      setReading(false);
    }
  };
  const moveImage = () => {
    if (!image) return;
    const at = imagePlace(text, caret.current, imageOffset);
    setImageOffset(at);
    paint(text, image, at);
  };
  const removeImage = () => {
    setImage(null);
    setImageOffset(undefined);
    paint(text, null, undefined);
  };
  const save = () => {
    const trimmedName = name.trim();
    const body = image ? text : text.trim();
    if (trimmedName === '' || (body === '' && !image)) return;
    if (characterCount(body) > SIGNATURE_TEXT_MAX) {
      setStatus({ text: 'Use up to 4000 characters for a signature.', failure: true });
      return;
    }
    const signature: EmailSignature = { id: editing ?? crypto.randomUUID(), name: trimmedName, text: body };
    if (image) {
      signature.image = image;
      if (imageOffset !== undefined) signature.imageOffset = Math.min(imageOffset, body.length);
    }
    const next = editing !== null && list.some((s) => s.id === editing) ? list.map((s) => (s.id === editing ? signature : s)) : [...list, signature];
    if (store(next, 'Signature saved.')) clearForm();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      insertText('\n');
    }
  };

  const canSave = !reading && name.trim() !== '' && (text.trim() !== '' || image !== null);
  return tr(
    <section className="email-signatures" aria-label="Signature Email">
      <h3>Signature Email</h3>
      <p>The first signature is selected automatically when you compose an email.</p>
      {list.length > 0 && (
        <ul className="email-signature-list">
          {list.map((s, i) => (
            <li key={s.id}>
              <span data-no-translate>{s.name}</span>
              {i === 0 && <span className="email-signature-default">Default</span>}
              <button type="button" onClick={() => edit(s)}>
                Edit
              </button>
              <button type="button" onClick={() => remove(s.id)}>
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="email-signature-field">
        {editing !== null && (
          <button type="button" className="email-signature-new" onClick={clearForm}>
            New Signature
          </button>
        )}
        <label>
          Signature name
          <input type="text" required maxLength={SIGNATURE_NAME_MAX} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <span className="email-signature-label" id="email-signature-text-label">
          Email signature
        </span>
        <div
          ref={area}
          className="email-signature-preview email-signature-text"
          contentEditable
          suppressContentEditableWarning
          role="textbox"
          aria-multiline="true"
          aria-labelledby="email-signature-text-label"
          tabIndex={0}
          data-no-translate
          onKeyDown={onKeyDown}
          onInput={() => {
            keepLastLineVisible();
            reread();
          }}
          onMouseUp={rememberCaret}
          onKeyUp={rememberCaret}
          onBlur={rememberCaret}
          onPaste={(e) => {
            e.preventDefault();
            insertText(e.clipboardData.getData('text/plain').replace(/\r\n?/g, '\n'));
          }}
          onDragOver={(e) => {
            e.preventDefault();
            e.dataTransfer.dropEffect = 'none';
          }}
          onDrop={(e) => e.preventDefault()}
        />
        <p className="email-config-note">Place the cursor where you want the image, then select Add Image or Move Image Here.</p>
        <div className="email-signature-actions">
          <button type="button" disabled={reading} onClick={() => fileInput.current?.click()}>
            <ImagePlus size={15} />
            {image ? 'Change Image' : 'Add Image'}
          </button>
          <button type="button" disabled={reading || !image} onClick={moveImage}>
            <MoveDown size={15} />
            Move Image Here
          </button>
          <button type="button" disabled={reading || !image} onClick={removeImage}>
            <Trash2 size={15} />
            Remove Image
          </button>
          <button type="button" className="primary" disabled={!canSave} onClick={save}>
            Save Signature
          </button>
          <input
            ref={fileInput}
            type="file"
            accept="image/png,image/jpeg"
            hidden
            aria-label="Signature image file"
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = '';
              if (file) void chooseImage(file);
            }}
          />
        </div>
        {status && (
          <p className={status.failure ? 'settings-error' : 'settings-success'} role={status.failure ? 'alert' : 'status'}>
            {status.text}
          </p>
        )}
      </div>
    </section>,
  );
}
