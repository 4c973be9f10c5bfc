// The open-password prompt: documents open one after another, and at most one prompt shows.

import { useCallback, useMemo, useRef, useState, type ReactElement } from 'react';
import { errorText } from '../foundation/bridge';
import { inTurn } from '../foundation/inTurn';
import { endDrawingPauses } from './drawingPause';
import { Modal } from '../foundation/Modal';
import { useTranslation } from '../i18n/LanguageProvider';
import { userText } from '../i18n/userText';
import { decryptPdf, isPasswordError, openPdfForViewing, recoverPdf, type OpenedDocument } from '../document/loading';

interface PromptRequest {
  name: string;
  error: string;
  resolve: (password: string | null) => void;
}

export interface PasswordPrompt {
  /**
   * The opened document for the viewer (its pages may be still to be decided), or null when the
   * user cancelled the prompt.
   */
  openDocument: (bytes: Uint8Array, name: string) => Promise<OpenedDocument | null>;
  dialog: ReactElement | null;
  pending: () => boolean;
  cancel: () => void;
}

function PasswordDialog({ request }: { request: PromptRequest }) {
  const { tr } = useTranslation();
  const [password, setPassword] = useState('');
  const [show, setShow] = useState(false);
  return (
    <Modal
      as="form"
      label="Password required"
      className="password-open-dialog"
      onEscape={() => request.resolve(null)}
      onSubmit={() => request.resolve(password)}
      initialFocus="input[name=open-password]"
    >
      {tr(
        <>
          <h2>Password required</h2>
          <p>{userText(request.name)}</p>
          <label>
            Open password
            <input
              name="open-password"
              type={show ? 'text' : 'password'}
              autoComplete="off"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          <label className="password-show">
            <input type="checkbox" checked={show} onChange={(e) => setShow(e.target.checked)} /> Show password
          </label>
          {request.error && (
            <p className="merge-error" role="alert">
              {request.error}
            </p>
          )}
          <div className="zarvo-dialog-actions">
            <button type="button" onClick={() => request.resolve(null)}>
              Cancel
            </button>
            <button type="submit" className="primary">
              Open PDF
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}

export function usePasswordPrompt(): PasswordPrompt {
  const [request, setRequest] = useState<PromptRequest | null>(null);
  const requestRef = useRef<PromptRequest | null>(null);
  // Openings wait for one another: one password prompt at a time.
  const [turn] = useState(inTurn);
  const counter = useRef(0);

  const ask = useCallback(
    (name: string, error: string) =>
      new Promise<string | null>((resolve) => {
        // The pages on screen are drawn while the user answers.
        endDrawingPauses();
        const req: PromptRequest = {
          name,
          error,
          resolve: (answer) => {
            if (requestRef.current !== req) return;
            requestRef.current = null;
            setRequest(null);
            resolve(answer);
          },
        };
        requestRef.current = req;
        counter.current++;
        setRequest(req);
      }),
    [],
  );

  const openWithPrompt = useCallback(
    async (bytes: Uint8Array, name: string): Promise<OpenedDocument | null> => {
      try {
        return await openPdfForViewing(bytes);
      } catch (error) {
        if (!isPasswordError(error)) throw error;
      }
      let error = '';
      for (;;) {
        const password = await ask(name, error);
        if (password === null) return null;
        let plain: Uint8Array;
        try {
          plain = await recoverPdf(await decryptPdf(bytes, password));
        } catch (reason) {
          if (/password|decrypt/i.test(errorText(reason))) {
            error = 'Incorrect password. Try again.';
            continue;
          }
          throw reason;
        }
        return { ...(await openPdfForViewing(plain)), openPassword: password, sealedBytes: bytes };
      }
    },
    [ask],
  );

  const openDocument = useCallback((bytes: Uint8Array, name: string) => turn(() => openWithPrompt(bytes, name)), [turn, openWithPrompt]);

  const cancel = useCallback(() => requestRef.current?.resolve(null), []);
  const pending = useCallback(() => requestRef.current !== null, []);
  const dialog = useMemo(() => (request ? <PasswordDialog key={counter.current} request={request} /> : null), [request]);
  return { openDocument, dialog, pending, cancel };
}
