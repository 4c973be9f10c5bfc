// The main window as the screens' hooks see it (`MainWindowServices`), with the slot in which the
// dialogs those screens open are shown.

import { Fragment, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import type { MainWindowServices, SettingsSection } from '../foundation/mainWindow';
import type { OperationLock } from '../foundation/operationLock';
import type { Language, StoredSessionEntry, ThemePreference } from '../foundation/storage';
import type { TabsApi } from './useTabs';

export interface WindowServiceDeps {
  tabs: TabsApi;
  lock: OperationLock;
  drafting: MutableRefObject<boolean>;
  announce: (text: string) => void;
  openSettings: (section: SettingsSection) => void;
  /** Always the current render's opening by path. */
  openPdfPaths: MutableRefObject<(paths: string[], entries?: StoredSessionEntry[], bytes?: Uint8Array) => Promise<void>>;
  themePreference: MutableRefObject<ThemePreference>;
  language: MutableRefObject<Language>;
}

interface ScreenDialog {
  key: number;
  render: (close: () => void) => ReactNode;
}

export function useWindowServices(deps: WindowServiceDeps): { services: MainWindowServices; screenDialogs: ReactNode } {
  const [dialogs, setDialogs] = useState<ScreenDialog[]>([]);
  const nextKey = useRef(1);
  const depsRef = useRef(deps);
  depsRef.current = deps;

  const services = useMemo<MainWindowServices>(() => {
    const d = () => depsRef.current;
    return {
      activeTab: () => d().tabs.currentTab(),
      decidedActiveTab: () => d().tabs.decidedCurrentTab(),
      lock: deps.lock,
      drafting: () => d().drafting.current,
      announce: (text) => d().announce(text),
      showDialog: (render) => {
        const key = nextKey.current++;
        const close = () => setDialogs((list) => list.filter((dialog) => dialog.key !== key));
        setDialogs((list) => [...list, { key, render }]);
        return close;
      },
      openSettings: (section) => d().openSettings(section),
      openPdfPaths: (paths, bytes) => d().openPdfPaths.current(paths, undefined, bytes),
      themePreference: () => d().themePreference.current,
      language: () => d().language.current,
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const screenDialogs = dialogs.map((dialog) => (
    <Fragment key={dialog.key}>{dialog.render(() => setDialogs((list) => list.filter((other) => other.key !== dialog.key)))}</Fragment>
  ));
  return { services, screenDialogs };
}
