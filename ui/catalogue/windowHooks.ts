// The screens that plug into the main window's ribbon and File menu. Each hook is filled by the
// screen folder that owns it (the contract is in ui/foundation/mainWindow.ts); null keeps the
// control as it is without that screen.

import type { WindowHooks } from '../foundation/mainWindow';
import { AboutPanel } from '../settings/AboutPanel';
import { DefaultPdfRibbonGroup } from '../settings/DefaultPdfWidget';
import { startPrinting } from '../print/startPrinting';

export const WINDOW_HOOKS: WindowHooks = {
  // Printing (ui/print): File > Print, Ctrl+P, the document controls' print button.
  print: startPrinting,

  // ZIP and share links (ui/tools): the "ZIP" group of Files & Mail.
  packZip: null,

  shareLink: null,

  // Mail (ui/mail): the "Mail" group of Files & Mail, and mail handed over by the ZIP tool.
  sendEmail: null,

  mailHistory: null,

  contacts: null,

  mailConfig: null,

  mailRequest: null,

  // Settings (ui/settings): the Home tab's default-PDF-app group and the About panel.
  defaultPdfAppGroup: DefaultPdfRibbonGroup,

  aboutPanel: AboutPanel,
};
