// The download password of a share link: at most 72 bytes in UTF-8, and not empty when the user
// asks for one.

export const SHARE_PASSWORD_MAX_BYTES = 72;
export const SHARE_PASSWORD_MESSAGE = 'Enter a download password up to 72 UTF-8 bytes.';
/** The most a document may hold to be shared, in bytes. */
export const PDF_SHARE_LIMIT = 100_000_000;
/** What a copied or mailed link of a password-protected file carries after it (Thai in every language). */
export const PROTECTED_MARK = ' (มีรหัสผ่าน)';

/** The password to send (empty when none is required), or the message when it cannot be used. */
export function sharePassword(required: boolean, password: string): { password: string } | { error: string } {
  if (!required) return { password: '' };
  if (password === '' || new TextEncoder().encode(password).length > SHARE_PASSWORD_MAX_BYTES) return { error: SHARE_PASSWORD_MESSAGE };
  return { password };
}

/** What the ZIP tool copies: the name, " : ", the link, and the protected mark when a password is needed. */
export function copiedShareText(result: { name: string; link: string; protected: boolean }): string {
  return `${result.name} : ${result.link}${result.protected ? PROTECTED_MARK : ''}`;
}
