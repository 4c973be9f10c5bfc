// The records the mail screens exchange with the back-end's mail commands.

/** The Sent-copy account. */
export interface ImapSettings {
  enabled: boolean;
  host: string;
  port: number;
  username: string;
  password: string;
  mailbox: string;
}

/** The mail account as the configuration form edits it; passwords come back empty. */
export interface EmailConfig {
  host: string;
  port: number;
  security: 'TLS' | 'STARTTLS';
  username: string;
  from: string;
  senderName: string;
  password: string;
  imap: ImapSettings;
}

/** The inline image of a signature, as it travels with a message. */
export interface SignatureImage {
  bytes: Uint8Array;
  mime: 'image/png' | 'image/jpeg';
}

/** A message as the composer hands it to `send_pdf_email`. */
export interface Draft {
  to: string[];
  cc: string[];
  subject: string;
  plain: string;
  html: string;
  signatureImage: SignatureImage | null;
}

/**
 * A business contact. `ref` names the stored entry a listed contact was read from, so that a save
 * keeps that entry as it is stored; a contact made or changed in the page has none.
 */
export interface Contact {
  name: string;
  email: string;
  ref?: string;
}

export interface SentEmail {
  id: string;
  to: string[];
  cc: string[];
  subject: string;
  sentAt: number;
  attachmentName: string | null;
  pdfPath: string | null;
}

/** An address offered while typing a recipient; the name is null for a recent recipient. */
export interface RecipientSuggestion {
  email: string;
  name: string | null;
}

/** The answer of a send: the Sent copy stored (true), failed (false) or switched off (null). */
export type SendOutcome = boolean | null;

/** The sending limit of an attachment, in bytes. */
export const MAIL_ATTACHMENT_LIMIT = 20_000_000;

/** Where the back-end puts the signature's inline image in the HTML body. */
export const SIGNATURE_IMAGE_MARKER = '<!--zarvo-signature-image-->';
