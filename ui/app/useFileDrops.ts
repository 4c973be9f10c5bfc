// Opening dropped PDFs: in the desktop shell through the web view's drag-and-drop events of
// "main", outside it through the page's own drag events on the application area. Drops open one
// after another; the overlay shows while PDFs are dragged over the window.

import { useEffect, useRef, useState, type DragEvent, type MutableRefObject } from 'react';
import { inShell, onFileDrop, type ShellFileDrop } from '../foundation/bridge';
import { isPdfName } from '../foundation/paths';
import type { OperationLock } from '../foundation/operationLock';
import { modalOpen } from './useShortcuts';
import { useLatest } from './useLatest';
import type { OpeningApi } from './useOpening';

export interface FileDropDeps {
  opening: OpeningApi;
  lock: OperationLock;
  drafting: MutableRefObject<boolean>;
  toolHostShown: () => boolean;
  announce: (text: string) => void;
}

export function useFileDrops({ opening, lock, drafting, toolHostShown, announce }: FileDropDeps) {
  const [overlay, setOverlay] = useState(false);
  const decisionRef = useRef(false);
  const { openPdfPaths, openBrowserFiles, queueOpening } = opening;

  function onShellDrop(drop: ShellFileDrop): void {
    if (toolHostShown() || modalOpen()) {
      setOverlay(false);
      return;
    }
    if (drafting.current || lock.held()) {
      setOverlay(false);
      if (drop.type === 'drop') announce(drafting.current ? 'Apply or cancel the annotation first.' : 'Please wait for the current operation to finish.');
      return;
    }
    if (drop.type === 'enter') {
      // The desktop names the files only at the drop; until then every file drag may hold PDFs.
      decisionRef.current = drop.paths === undefined || drop.paths.some(isPdfName);
      setOverlay(decisionRef.current);
    } else if (drop.type === 'over') {
      setOverlay(decisionRef.current);
    } else {
      setOverlay(false);
      if (drop.type === 'drop') {
        const pdfs = (drop.paths ?? []).filter(isPdfName);
        if (pdfs.length > 0) queueOpening(() => openPdfPaths(pdfs));
      }
    }
  }

  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer.types).includes('Files');
  const onDragOver = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (!toolHostShown() && !drafting.current && !lock.held() && !modalOpen()) {
      e.dataTransfer.dropEffect = 'copy';
      if (!inShell()) setOverlay(true);
    }
  };
  const onDragLeave = (e: DragEvent) => {
    const next = e.relatedTarget as Node | null;
    if (!next || !(e.currentTarget as Node).contains(next)) {
      if (!inShell()) setOverlay(false);
    }
  };
  const onDrop = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (!inShell()) setOverlay(false);
    if (inShell() || toolHostShown() || modalOpen()) return;
    if (drafting.current) return announce('Apply or cancel the annotation first.');
    if (lock.held()) return announce('Please wait for the current operation to finish.');
    const files = Array.from(e.dataTransfer.files).filter((f) => isPdfName(f.name));
    if (files.length > 0) queueOpening(() => openBrowserFiles(files));
  };

  const latestShellDrop = useLatest(onShellDrop);
  useEffect(() => {
    const onBlur = () => setOverlay(false);
    window.addEventListener('blur', onBlur);
    const off = onFileDrop((d) => latestShellDrop.current(d));
    return () => {
      window.removeEventListener('blur', onBlur);
      off();
    };
  }, [latestShellDrop]);

  return { overlay, dragHandlers: { onDragOver, onDragLeave, onDrop } };
}
