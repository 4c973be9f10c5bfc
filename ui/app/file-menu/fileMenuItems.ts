// The items of the File menu, in order, with their key hints and what they need.

import type { FileMenuItem } from '../MenuBar';
import { openFilesDialog } from '../home/filesDialogStore';

export interface FileMenuActions {
  open: () => void;
  save: () => void;
  saveAs: () => void;
  print: () => void;
  properties: () => void;
  closeDocument: () => void;
  settings: () => void;
  exit: () => void;
  /** Printing is offered once the print window exists. */
  printAvailable?: boolean;
}

export function fileMenuItems(a: FileMenuActions): FileMenuItem[] {
  return [
    { id: 'open', label: 'Open PDF…', hint: 'Ctrl+O', needsDocument: false, action: a.open },
    { id: 'recent', label: 'Recent Files', needsDocument: false, action: () => openFilesDialog('recent') },
    { id: 'pinned', label: 'Pinned Files', needsDocument: false, action: () => openFilesDialog('pinned') },
    { id: 'save', label: 'Save', hint: 'Ctrl+S', needsDocument: true, dividerBefore: true, action: a.save },
    { id: 'saveas', label: 'Save As', hint: 'Ctrl+Shift+S', needsDocument: true, action: a.saveAs },
    { id: 'print', label: 'Print', hint: 'Ctrl+P', needsDocument: true, disabled: !a.printAvailable, action: a.print },
    { id: 'properties', label: 'Properties', needsDocument: true, action: a.properties },
    { id: 'close', label: 'Close Document', needsDocument: true, action: a.closeDocument },
    { id: 'settings', label: 'Settings', needsDocument: false, dividerBefore: true, action: a.settings },
    { id: 'exit', label: 'Exit', needsDocument: false, dividerBefore: true, action: a.exit },
  ];
}
