// The one PDF of the split and reorder screens as a screen holds it: the current document taken on
// each new hand-over, a path or a dropped file taken one at a time, the opened document put in place
// of the previous one (which is let go once the screen shows the new one), and the last one let go
// when the screen goes away.

import { useEffect, useRef, useState } from 'react';
import type { ToolScreenProps } from '../../foundation/toolScreen';
import { toolErrorText } from './errors';
import { dropSinglePdf, openSinglePdf, readSinglePdfPath, type SinglePdfDocument, type SinglePdfInput } from './singlePdf';
import { isSourcePath, sourceDocument } from './toolInputs';
import { useOpenToken } from './useOpenToken';

export const ONE_AT_A_TIME = 'Choose one PDF at a time.';

/** What differs between the screens. */
export interface SinglePdfScreen<D extends SinglePdfDocument> {
  /** Starts the screen's work (false while something else works) and clears its messages. */
  begin(): boolean;
  endWork(): void;
  setError(text: string): void;
  /** The screen's document of an opened input. */
  make(opened: SinglePdfDocument, input: SinglePdfInput): D;
  /** The opened document takes the previous one's place: the screen sets up what belongs to it. */
  taken(loaded: D, previous: D | null): void;
  /** The id of a file dropped outside the shell. */
  fileId(file: File): string;
  /** Why a path is refused, or null to read it. */
  refusePath(path: string): string | null;
  /** True when the current document handed over again is the one already shown. */
  shows(doc: D, input: SinglePdfInput): boolean;
}

export function useSinglePdf<D extends SinglePdfDocument>(props: Pick<ToolScreenProps, 'active' | 'openToken' | 'source'>, screen: SinglePdfScreen<D>) {
  const [doc, setDoc] = useState<D | null>(null);
  const docRef = useRef<D | null>(null);
  docRef.current = doc;
  // Documents that a newer one replaced: let go once the screen shows the newer one, when nothing
  // on it draws from them any more.
  const replaced = useRef<D[]>([]);
  useEffect(() => {
    for (const old of replaced.current.splice(0)) dropSinglePdf(old);
  }, [doc]);

  async function load(input: SinglePdfInput | Promise<SinglePdfInput>): Promise<void> {
    if (!screen.begin()) return;
    try {
      const next = await input;
      const loaded = screen.make(await openSinglePdf(next), next);
      const previous = docRef.current;
      screen.taken(loaded, previous);
      docRef.current = loaded;
      if (previous) replaced.current.push(previous);
      setDoc(loaded);
    } catch (reason) {
      screen.setError(toolErrorText(reason));
    } finally {
      screen.endWork();
    }
  }

  useOpenToken(props, () => {
    const input = sourceDocument(props.source);
    if (!input) return;
    const current = docRef.current;
    if (current && screen.shows(current, input)) return;
    void load(input);
  });

  useEffect(
    () => () => {
      for (const old of replaced.current.splice(0)) dropSinglePdf(old);
      dropSinglePdf(docRef.current);
    },
    [],
  );

  function takePaths(paths: string[]): void {
    if (paths.length === 0) return;
    if (paths.length !== 1) return screen.setError(ONE_AT_A_TIME);
    const refused = screen.refusePath(paths[0]);
    if (refused !== null) return screen.setError(refused);
    const input = sourceDocument(props.source);
    if (input && isSourcePath(props.source, paths[0])) {
      void load(input);
      return;
    }
    void load(readSinglePdfPath(paths[0]));
  }

  function takeFiles(files: File[]): void {
    if (files.length !== 1) return screen.setError(ONE_AT_A_TIME);
    const file = files[0];
    void load(file.arrayBuffer().then((buffer) => ({ id: screen.fileId(file), name: file.name, bytes: new Uint8Array(buffer), rotation: 0, modified: false })));
  }

  return { doc, docRef, takePaths, takeFiles };
}
