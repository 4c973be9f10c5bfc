// The window's keyboard shortcuts: one key-down listener on the window, in the capture phase.
// While a dialog is open only editing keys in fields keep their default; while the tools host is
// shown its keys go to the host; otherwise Ctrl (or the meta key) with S, P, O, W, F, 0, Tab and G.

import { useEffect, useRef, type MutableRefObject } from 'react';
import type { ToolHostApi } from '../foundation/toolHost';
import { viewerControls } from '../viewer/viewerControls';
import { isEditingKey, isToolHostKey, KeyPairing, shortcutFor } from './shortcuts';
import { useLatest } from './useLatest';
import type { TabsApi } from './useTabs';

/** A dialog is open: a modal backdrop is present. */
export function modalOpen(): boolean {
  return document.querySelector('.modal-backdrop') !== null;
}

function isEditable(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable;
}

export interface ShortcutDeps {
  tabs: TabsApi;
  toolHostShown: () => boolean;
  toolHostApi: MutableRefObject<ToolHostApi | null>;
  hideToolHost: () => void;
  save: (saveAs: boolean) => void;
  print: () => void;
  openDialog: () => void;
  closeTab: (id: string) => void;
  goToPage: () => void;
}

export function useShortcuts(deps: ShortcutDeps) {
  const pairing = useRef(new KeyPairing());

  function onKeyDown(e: KeyboardEvent): void {
    const { tabs, toolHostShown, toolHostApi, hideToolHost } = deps;
    const mod = e.ctrlKey || e.metaKey;
    if (modalOpen()) {
      if (mod && !(isEditable(e.target) && isEditingKey(e))) e.preventDefault();
      return;
    }
    if (toolHostShown()) {
      if (!isToolHostKey(e)) return;
      e.preventDefault();
      if (pairing.current.isTwin(e, performance.now())) return;
      const api = toolHostApi.current;
      if (!api || api.isBusy()) return;
      const key = e.key.toLowerCase();
      if (key === 's') api.save();
      else if (key === 'o') api.pick();
      else if (key === 'w') hideToolHost();
      return;
    }
    const action = shortcutFor(e);
    if (!action) return;
    e.preventDefault();
    if (action === 'nextTab' || action === 'previousTab') e.stopPropagation();
    if (pairing.current.isTwin(e, performance.now())) return;
    const list = tabs.tabsRef.current;
    const current = tabs.activeRef.current;
    switch (action) {
      case 'save':
        deps.save(false);
        break;
      case 'saveAs':
        deps.save(true);
        break;
      case 'print':
        deps.print();
        break;
      case 'open':
        deps.openDialog();
        break;
      case 'close':
        if (current) deps.closeTab(current);
        break;
      case 'search':
        viewerControls()?.openSearch();
        break;
      case 'fitPage':
        if (current) tabs.updateTab(current, { mode: 'page' });
        break;
      case 'nextTab':
      case 'previousTab': {
        if (list.length === 0) break;
        const at = list.findIndex((t) => t.id === current);
        if (at < 0) tabs.setActive(list[0].id);
        else tabs.setActive(list[(at + (action === 'nextTab' ? 1 : -1) + list.length) % list.length].id);
        break;
      }
      case 'goToPage':
        if (list.length > 0 && current) deps.goToPage();
        break;
    }
  }

  const latest = useLatest(onKeyDown);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => latest.current(e);
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [latest]);
}
