// The password rule of the Lock tool.

const MAX_PASSWORD_BYTES = 127;

/** "" when the password can lock a file, else the message to show. */
export function validateLockPassword(password: string, confirmation: string): string {
  if (password === '') return 'Enter a password.';
  if (confirmation !== password) return 'Passwords do not match.';
  if (new TextEncoder().encode(password).length > MAX_PASSWORD_BYTES) return 'Password must be at most 127 UTF-8 bytes.';
  return '';
}
