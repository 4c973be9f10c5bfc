// What the main window offers the screens that act on it from its ribbon and File menu, and the
// hooks through which those screens plug in (filled in ui/catalogue/windowHooks.ts).

import type { ComponentType, ReactNode } from 'react';
import type { DocumentTab } from './documentTypes';
import type { OperationLock } from './operationLock';
import type { Language, ThemePreference } from './storage';
import type { MailRequest } from './toolScreen';

/** The sections of the settings dialog. */
export type SettingsSection = 'preferences' | 'options' | 'system' | 'email' | 'cloud' | 'maintenance';

/** The main window as a hook sees it. Every call reads the window's state at the moment it runs. */
export interface MainWindowServices {
  /** The active document tab, if any. */
  activeTab(): DocumentTab | undefined;
  /**
   * The active document tab once its pages are decided (at once when they are): what takes the
   * document out of the window (printing, mail, sharing, packing) takes it as decided.
   */
  decidedActiveTab(): Promise<DocumentTab | undefined>;
  /** The window's one operation lock and busy flag (take it synchronously before any waiting). */
  lock: OperationLock;
  /** True while an annotation is being drafted: actions that change or leave the document are refused. */
  drafting(): boolean;
  /** Shows a text in the window's notice; an empty text hides it. */
  announce(text: string): void;
  /**
   * Shows a dialog (or another overlay) of a screen in the main window until the returned function
   * or the `close` it receives is called.
   */
  showDialog(render: (close: () => void) => ReactNode): () => void;
  /** Opens the settings dialog at a section. */
  openSettings(section: SettingsSection): void;
  /** Opens documents by path as the open dialog does; `bytes` replaces the read of a single path. */
  openPdfPaths(paths: string[], bytes?: Uint8Array): Promise<void>;
  /** The stored appearance choice. */
  themePreference(): ThemePreference;
  /** The page's language. */
  language(): Language;
}

/** An action the main window runs from a ribbon button, a File-menu item or a shortcut. */
export type WindowAction = (window: MainWindowServices) => void;

/**
 * The hooks of the main window's command surface. A hook left null keeps today's state of its
 * control: the ribbon button shows disabled, Print is not offered.
 */
export interface WindowHooks {
  /** File > Print, Ctrl+P and the document controls' print button. */
  print: WindowAction | null;
  /** Files & Mail > ZIP > "Pack ZIP" (needs a document). */
  packZip: WindowAction | null;
  /** Files & Mail > ZIP > "Create Share Link" (needs a document). */
  shareLink: WindowAction | null;
  /** Files & Mail > Mail > "Send Email" (needs a document). */
  sendEmail: WindowAction | null;
  /** Files & Mail > Mail > "History". */
  mailHistory: WindowAction | null;
  /** Files & Mail > Mail > "Contact". */
  contacts: WindowAction | null;
  /** Files & Mail > Mail > "Mail Config". */
  mailConfig: WindowAction | null;
  /** A tool of the tools host hands a ZIP or a share link to the mail composer. */
  mailRequest: ((window: MainWindowServices, request: MailRequest) => void) | null;
  /** The Home ribbon tab's "Default PDF app" group. */
  defaultPdfAppGroup: ComponentType<{ window: MainWindowServices }> | null;
  /** The About ribbon tab's panel. */
  aboutPanel: ComponentType<{ version: string }> | null;
}

/**
 * What takes the active document out of the window (printing, mail, sharing, packing) takes it as
 * its pages were decided: while they are being decided this answers true and runs `again` once they
 * are (unless the tab was left or closed meanwhile); otherwise it answers false and the caller goes on.
 */
export function afterPagesDecided(window: MainWindowServices, again: () => unknown): boolean {
  if (!window.activeTab()?.deciding) return false;
  void window.decidedActiveTab().then((tab) => tab && again());
  return true;
}
