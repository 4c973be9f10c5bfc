// The two bodies of a message (HTML and plain text) made from the editor's content and the chosen
// signature, and the signature's inline image as it travels with the draft.

import type { EmailSignature } from '../foundation/storage';
import { escapeHtml } from './sanitizeEmailHtml';
import { SIGNATURE_IMAGE_MARKER, type SignatureImage } from './mailTypes';

/** The signature's text before and after its image (after is empty without an image). */
export function splitSignature(signature: EmailSignature): { before: string; after: string } {
  const { text, image, imageOffset } = signature;
  if (!image) return { before: text, after: '' };
  if (imageOffset === undefined) return { before: text === '' ? '' : text + '\n', after: '' };
  const at = Math.max(0, Math.min(imageOffset, text.length));
  return { before: text.slice(0, at), after: text.slice(at) };
}

/** A text escaped for HTML with each line break (CR LF or LF) as a <br>. */
export function textToHtml(text: string): string {
  return escapeHtml(text).replace(/\r?\n/g, '<br>');
}

/** The bytes of a Base64 text. */
export function base64Bytes(data: string): Uint8Array {
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface MessageBodies {
  html: string;
  plain: string;
  signatureImage: SignatureImage | null;
}

/**
 * The HTML body (the sanitised editor content, then the signature in a DIV of its own with the
 * image marker where the image stands) and the plain body (the editor's visible text and the
 * signature's text, the empty ones left out, joined by an empty line).
 */
export function composeBodies(sanitisedHtml: string, visibleText: string, signature: EmailSignature | null): MessageBodies {
  if (!signature) return { html: sanitisedHtml, plain: visibleText, signatureImage: null };
  const { before, after } = splitSignature(signature);
  const marker = signature.image ? SIGNATURE_IMAGE_MARKER : '';
  const html = `${sanitisedHtml}<br><div>${textToHtml(before)}${marker}${textToHtml(after)}</div>`;
  const plain = [visibleText, signature.text].filter((part) => part !== '').join('\n\n');
  const signatureImage = signature.image ? { mime: signature.image.mime, bytes: base64Bytes(signature.image.data) } : null;
  return { html, plain, signatureImage };
}
