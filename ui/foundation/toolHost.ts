// The tools host's contract with the main window: what the main window gives the tools screen
// (`ToolHost`, in ui/tools) and what the host offers back.

import type { ToolSource } from './documentTypes';
import type { ToolEntry } from './toolEntry';
import type { MailRequest } from './toolScreen';

/** What the main window gives the tools host. */
export interface ToolHostProps {
  /** The tools screen is shown (it replaces the menu bar, ribbon, tabs and workspace). */
  shown: boolean;
  /** The name of the tool the screen opens on: the label of a screen entry of the catalogue ("Merge", "Split", …). */
  initialTool: string;
  /** The active document as handed over, or null. */
  source: ToolSource | null;
  /** Grows with every hand-over; see `ToolScreenProps.openToken`. */
  openCount: number;
  /** The tool catalogue: navigation, the converter menu and the screen of each tool read it. */
  tools: readonly ToolEntry[];
  /** The host's busy flag changed. */
  onBusyChange(busy: boolean): void;
  /** Back to the document: hides the tools screen and activates the source tab again. */
  onBack(): void;
  /** Home: hides the tools screen and shows the Home page. */
  onHome(): void;
  /** Opens the settings dialog. */
  onSettings(): void;
  /** A tool saved a file: it joins the recent files. */
  onSaved(path: string): void;
  /** A tool hands a ZIP or a share link to the mail composer. */
  onMail(request: MailRequest): void;
  /** The main window's notice. */
  announce(text: string): void;
}

/** What the tools host offers the main window (through its ref). */
export interface ToolHostApi {
  /** True while a tool works; the main window then refuses to close the screen. */
  isBusy(): boolean;
  /** Ctrl+S: the active tool's main action. */
  save(): void;
  /** Ctrl+O: the active tool's input dialog. */
  pick(): void;
}
