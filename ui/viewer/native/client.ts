// The native renderer client joins the viewer: inside the desktop shell it answers the viewer's
// requests to draw natively, and a document released by the workspace closes its session.

import { inShell } from '../../foundation/bridge';
import { installNativeRenderer } from '../nativeSeam';
import { onDocumentReleased } from '../../document/release';
import { drawNativePage } from './drawNativePage';
import { nativePageFile } from './nativePageFile';
import { releaseNativeReader, shareNativeReader } from './readerSessions';

let installed = false;

/** Installs the client once; outside the desktop shell there is none and pdf.js draws everything. */
export function installNativeClient(): void {
  if (installed || !inShell()) return;
  installed = true;
  installNativeRenderer({ drawNativePage, nativePageFile, shareNativeReader, releaseNativeReader });
  onDocumentReleased(releaseNativeReader);
}
