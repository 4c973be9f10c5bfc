// Reading a contacts CSV (the format the back-end's export writes): a header Name,Email and two
// fields a row, quoted or not, with the export's formula guard removed again.

import type { Contact } from './mailTypes';

export const INVALID_CONTACTS_CSV = 'Invalid contacts CSV.';
/** The largest CSV file the import reads. */
export const CONTACTS_CSV_MAX_BYTES = 8 * 1024 * 1024;
export const CONTACTS_CSV_MAX_ROWS = 5000;
export const CONTACT_NAME_MAX = 128;
export const CONTACT_EMAIL_MAX = 320;

/** The browser's own check of an e-mail address (the HTML standard's valid e-mail address). */
export const EMAIL_ADDRESS = /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

function invalid(): never {
  throw new Error(INVALID_CONTACTS_CSV);
}

/** The rows of a CSV text; a row whose fields are all blank is left out. */
function readRows(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let at = 0;
  const closeRow = () => {
    if (row.some((field) => field.trim() !== '')) rows.push(row);
    row = [];
  };
  while (true) {
    let field = '';
    if (text[at] === '"') {
      at++;
      while (true) {
        if (at >= text.length) invalid();
        if (text[at] === '"') {
          if (text[at + 1] === '"') {
            field += '"';
            at += 2;
            continue;
          }
          at++;
          break;
        }
        field += text[at++];
      }
    } else {
      const start = at;
      while (at < text.length && !'",\r\n'.includes(text[at])) at++;
      field = text.slice(start, at);
    }
    row.push(field);
    if (at >= text.length) {
      closeRow();
      return rows;
    }
    const c = text[at];
    if (c === ',') {
      at++;
    } else if (c === '\r' || c === '\n') {
      at += c === '\r' && text[at + 1] === '\n' ? 2 : 1;
      closeRow();
      if (at >= text.length) return rows;
    } else {
      invalid();
    }
  }
}

/** A field without the export's guard apostrophe, trimmed. */
function unguarded(field: string): string {
  const guarded = /^'(?:'|\s*[=+\-@]|[\t\r\n])/.test(field);
  return (guarded ? field.slice(1) : field).trim();
}

function characters(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

/** The contacts of a CSV text, in file order; any fault fails the whole file with "Invalid contacts CSV.". */
export function parseContactsCsv(text: string): Contact[] {
  const rows = readRows(text.startsWith('\uFEFF') ? text.slice(1) : text);
  const header = rows[0];
  if (!header || header.length !== 2 || header[0].trim().toLowerCase() !== 'name' || header[1].trim().toLowerCase() !== 'email') invalid();
  if (rows.length - 1 > CONTACTS_CSV_MAX_ROWS) invalid();
  return rows.slice(1).map((row) => {
    if (row.length !== 2) invalid();
    const name = unguarded(row[0]);
    const email = unguarded(row[1]);
    if (name === '' || characters(name) > CONTACT_NAME_MAX) invalid();
    if (email === '' || characters(email) > CONTACT_EMAIL_MAX || /\s/.test(email) || !EMAIL_ADDRESS.test(email)) invalid();
    return { name, email };
  });
}
