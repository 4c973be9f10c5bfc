// The shape of one entry of the tool catalogue (ui/catalogue/toolCatalogue.ts).

import type { LucideIcon } from 'lucide-react';
import type { RibbonTab } from './ribbonTabs';
import type { ToolScreen } from './toolScreen';

/** What choosing a tool opens. */
export type ToolDestination =
  /** A screen of the tools host, named there by the entry's label. */
  | { kind: 'screen'; screen: ToolScreen }
  /** The same destination as another entry (its id). */
  | { kind: 'tool'; id: string }
  /** A ribbon tab, where the tool's controls are. */
  | { kind: 'ribbon'; tab: RibbonTab }
  /** A page tool of the Pages ribbon tab (its settings group shows the tool's action). */
  | { kind: 'pageTool' };

/** A ribbon group that shows a button for the tool. */
export interface RibbonPlace {
  tab: RibbonTab;
  /** The group's caption, as the ribbon shows it. */
  group: string;
}

export interface ToolEntry {
  /** What the tool strips store and what the main window's tool chooser receives. */
  id: string;
  /** English label, translated when shown; a screen of the tools host has this name there. */
  label: string;
  icon: LucideIcon;
  opens: ToolDestination;
  /**
   * Chosen without an open document, the main window first runs the open dialog and chooses the
   * tool again once a document is active.
   */
  needsDocument: boolean;
  /** The tools host's navigation bar shows it. */
  hostNav?: boolean;
  /** The tools host's "Converter" menu lists it, in the group "Convert to PDF" or "Convert from PDF". */
  converter?: 'to' | 'from';
  /** The ribbon group that shows a button for it. */
  ribbon?: RibbonPlace;
}
