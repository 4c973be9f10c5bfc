// The tool screen contract: what the tools host (`ToolHost`) gives each tool screen, and what a
// tool screen offers the host in return. The host's own contract with the main window is in
// ./toolHost.ts.
//
// A tool screen is a React component that takes `ToolScreenProps` and hands its operations
// (`ToolScreenApi`) to the host through its ref (forwardRef with useImperativeHandle). Its header
// shows `ToolBackButton` (./ToolBackButton), whose context the host provides. The catalogue
// (ui/catalogue/toolCatalogue.ts) names each tool's screen.

import type { ForwardRefExoticComponent, LazyExoticComponent, RefAttributes } from 'react';
import type { ToolSource } from './documentTypes';

export type { ToolSource };

/** What a tool hands to the mail composer: a ZIP to attach, or a share link. */
export type MailRequest = { name: string; bytes: Uint8Array } | { name: string; link: string; protected: boolean };

/** The operations every tool screen offers the host. */
export interface ToolScreenApi {
  /** The screen's main action; Ctrl+S in the tools screen runs it. */
  save(): void;
  /** Opens the screen's input dialog; Ctrl+O in the tools screen runs it. */
  pick(): void;
  /** Takes file paths chosen in the host's dialog or dropped onto the window. */
  paths(list: string[]): void;
  /** Takes browser file objects dropped on the page or chosen in its file field (outside the desktop shell). */
  files?(list: File[]): void;
}

/** What the host gives a tool screen. */
export interface ToolScreenProps {
  /** True while this screen is the one shown. Hidden screens may stay mounted and keep their files and settings. */
  active: boolean;
  /** The main window's document as handed over, or null when the tools screen opened without one. */
  source: ToolSource | null;
  /**
   * Grows with every hand-over from the main window; the first hand-over is 1. A screen remembers
   * the last token it handled (0 before the first) and takes `source` again only when it becomes
   * active with a token it has not handled yet.
   */
  openToken: number;
  /** The host's one busy flag, for rendering: controls that start work are disabled while it is set. */
  busy: boolean;
  /**
   * Sets the host's busy flag and answers true when it was clear; answers false, and the screen
   * starts nothing, while another operation of the host runs. Call it synchronously at the start.
   */
  beginWork(): boolean;
  /** Clears the host's busy flag when the work has ended, whatever its outcome. */
  endWork(): void;
  /** A file was saved: the main window adds the path to its recent files. */
  onSaved(path: string): void;
  /** Shows a text in the main window's notice (an empty text hides it). */
  announce(text: string): void;
  /** Hands a finished ZIP or a share link to the mail composer. */
  onMail(request: MailRequest): void;
}

/** A tool screen component (made with forwardRef), or the same loaded on first use with lazy(). */
type ToolScreenComponent = ForwardRefExoticComponent<ToolScreenProps & RefAttributes<ToolScreenApi>>;
export type ToolScreen = ToolScreenComponent | LazyExoticComponent<ToolScreenComponent>;
