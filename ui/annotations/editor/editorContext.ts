// What the ribbon's annotation groups read of the editor, provided by the main window.

import { createContext, useContext } from 'react';
import type { EditorTool, Selection } from '../../foundation/documentTypes';
import type { AnnotationStyle } from '../../document/records/model';

export type HighlightMode = 'text' | 'area';

export interface AnnotationRibbonValue {
  tool: EditorTool;
  highlightMode: HighlightMode;
  style: AnnotationStyle;
  selected: Selection | null;
  busy: boolean;
  hasDocument: boolean;
  fonts: string[];
  fontStatus: string;
  selectEditorTool: (tool: EditorTool) => void;
  applyStyleChange: (change: Partial<AnnotationStyle>) => void;
  chooseHighlightMode: (mode: HighlightMode) => void;
  openSignatureDialog: () => void;
  openDateDialog: () => void;
  /** Sign tab "Text": the Home tab with the text tool. */
  chooseTextFromSign: () => void;
}

export const AnnotationRibbonContext = createContext<AnnotationRibbonValue | null>(null);

export function useAnnotationRibbon(): AnnotationRibbonValue | null {
  return useContext(AnnotationRibbonContext);
}
