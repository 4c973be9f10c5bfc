// Encryption of documents that were opened with a password, so that nothing leaves them in clear.

function abortError(): Error {
  const error = new Error('Cancelled');
  error.name = 'AbortError';
  return error;
}

/** The bytes encrypted with AES-256 for the user password, a random owner password and no permissions. */
export async function encryptPdf(bytes: Uint8Array, password: string, signal?: AbortSignal): Promise<Uint8Array> {
  if (signal?.aborted) throw abortError();
  const { PDFDocument } = await import('@cantoo/pdf-lib');
  const doc = await PDFDocument.load(bytes.slice(), { updateMetadata: false });
  if (signal?.aborted) throw abortError();
  const random = crypto.getRandomValues(new Uint8Array(32));
  const ownerPassword = Array.from(random, (b) => b.toString(16).padStart(2, '0')).join('');
  doc.encrypt({
    userPassword: password,
    ownerPassword,
    algorithm: 'AES-256',
    permissions: {
      printing: false,
      modifying: false,
      copying: false,
      annotating: false,
      fillingForms: false,
      contentAccessibility: false,
      documentAssembly: false,
    },
  });
  const out = await doc.save();
  if (signal?.aborted) throw abortError();
  return out;
}
