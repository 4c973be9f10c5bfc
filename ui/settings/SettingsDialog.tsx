// The settings dialog: appearance, reader defaults, the application language, the default PDF app
// and output folder, and maintenance; each section's entry comes from the file that builds it.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Monitor, Moon, Settings, Sun, X } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { inSectionOrder } from './sectionOrder';
import { UPKEEP_SECTIONS, UpkeepSection } from './upkeepSections';
import type { SettingsSection } from '../foundation/mainWindow';
import type { Language, ReaderDefaults, ThemePreference } from '../foundation/storage';

export type { SettingsSection };

const SECTIONS: Array<{ id: SettingsSection; label: string; icon?: ReactNode }> = [
  { id: 'preferences', label: 'Preferences' },
  ...UPKEEP_SECTIONS,
  { id: 'system', label: 'System' },
];

export interface SettingsDialogProps {
  theme: ThemePreference;
  onTheme: (theme: ThemePreference) => void;
  defaults: ReaderDefaults;
  onDefaults: (defaults: ReaderDefaults) => void;
  onClose: () => void;
  suspended: boolean;
  initialSection: SettingsSection;
  /** An update starts or ends in the maintenance section: the window is not closed meanwhile. */
  onMaintenanceBusy?: (busy: boolean) => void;
  /** Closes every tab to install a downloaded update; false when the user kept a tab open. */
  onInstallUpdate?: () => Promise<boolean>;
}

function shownSection(section: SettingsSection): SettingsSection {
  return SECTIONS.some((s) => s.id === section) ? section : 'preferences';
}

export function SettingsDialog({ theme, onTheme, defaults, onDefaults, onClose, suspended, initialSection, onMaintenanceBusy, onInstallUpdate }: SettingsDialogProps) {
  const { tr, language, setLanguage } = useTranslation();
  const [section, setSection] = useState<SettingsSection>(() => shownSection(initialSection));
  const dialog = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  // While maintenance work runs, the dialog stays on its section and cannot be closed.
  const [maintenanceBusy, setMaintenanceBusy] = useState(false);
  const busyRef = useRef(false);
  const maintenanceBusyChanged = (busy: boolean) => {
    busyRef.current = busy;
    setMaintenanceBusy(busy);
    onMaintenanceBusy?.(busy);
  };

  useEffect(() => {
    if (!busyRef.current) setSection(shownSection(initialSection));
  }, [initialSection]);

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    dialog.current?.querySelector<HTMLElement>('button')?.focus();
    return () => {
      if (previous && document.contains(previous)) previous.focus();
    };
  }, []);

  useEffect(() => {
    if (suspended) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        e.preventDefault();
        if (!busyRef.current) closeRef.current();
      } else if (e.key === 'Tab' && !e.ctrlKey && !e.metaKey) {
        const items = Array.from(dialog.current?.querySelectorAll<HTMLElement>('button:not(:disabled), select:not(:disabled), input:not(:disabled)') ?? []);
        if (items.length === 0) return;
        const at = items.indexOf(document.activeElement as HTMLElement);
        if (e.shiftKey && at <= 0) {
          e.preventDefault();
          items[items.length - 1].focus();
        } else if (!e.shiftKey && (at === items.length - 1 || at < 0)) {
          e.preventDefault();
          items[0].focus();
        }
      }
    };
    // Keys inside another dialog shown above this one (such as the component setup) are its own.
    const fromDialogAbove = (e: KeyboardEvent) =>
      e.target instanceof Element && !dialog.current?.contains(e.target) && e.target.closest('.modal-backdrop') !== null;
    const onDocumentKey = (e: KeyboardEvent) => {
      if (!fromDialogAbove(e)) onKey(e);
    };
    document.addEventListener('keydown', onDocumentKey, true);
    return () => document.removeEventListener('keydown', onDocumentKey, true);
  }, [suspended]);

  const appearance: Array<{ id: ThemePreference; label: string; icon: JSX.Element }> = [
    { id: 'system', label: 'System', icon: <Monitor size={27} /> },
    { id: 'light', label: 'Light', icon: <Sun size={27} /> },
    { id: 'dark', label: 'Dark', icon: <Moon size={27} /> },
  ];

  return tr(
    <div className="modal-backdrop settings-backdrop" style={suspended ? { visibility: 'hidden' } : undefined}>
      <div className="modal settings-dialog" role="dialog" aria-modal="true" aria-label="Settings" ref={dialog}>
        <header>
          <Settings size={18} />
          <h2>Settings</h2>
          <button type="button" className="icon-btn" title="Close settings" aria-label="Close settings" disabled={maintenanceBusy} onClick={onClose}>
            <X size={17} />
          </button>
        </header>
        <div className="settings-body">
          <nav aria-label="Settings sections">
            <fieldset className="settings-section-list" disabled={maintenanceBusy}>
            {inSectionOrder(SECTIONS).map((s) => (
              <button key={s.id} type="button" className={s.id === section ? 'selected' : undefined} aria-pressed={s.id === section} onClick={() => setSection(s.id)}>
                {s.icon ?? (s.id === 'system' ? <Monitor size={16} /> : <Settings size={16} />)}
                {s.label}
              </button>
            ))}
            </fieldset>
          </nav>
          <div className="settings-content">
            {section === 'preferences' && (
              <>
                <h3>Appearance</h3>
                <p>Choose how Zarvo PDF looks.</p>
                <div className="settings-appearance">
                  {appearance.map((a) => (
                    <button
                      key={a.id}
                      type="button"
                      data-theme-choice={a.id}
                      className={theme === a.id ? 'selected' : undefined}
                      aria-pressed={theme === a.id}
                      aria-label={a.label}
                      onClick={() => onTheme(a.id)}
                    >
                      {a.icon}
                      {a.label}
                    </button>
                  ))}
                </div>
                <div className="settings-reader" role="group" aria-label="Reader defaults">
                  <h3>Reader defaults</h3>
                  <label>
                    Default zoom
                    <select value={defaults.mode} aria-label="Default zoom" onChange={(e) => onDefaults({ ...defaults, mode: e.target.value as ReaderDefaults['mode'] })}>
                      <option value="width">Fit Width</option>
                      <option value="page">Fit Page</option>
                      <option value="manual">100%</option>
                    </select>
                  </label>
                  <label>
                    Page layout
                    <select
                      value={defaults.layout}
                      aria-label="Default page layout"
                      onChange={(e) => onDefaults({ ...defaults, layout: e.target.value as ReaderDefaults['layout'] })}
                    >
                      <option value="continuous">Continuous</option>
                      <option value="single">Single Page</option>
                    </select>
                  </label>
                  <p>Applies to newly opened documents. Existing tabs are unchanged.</p>
                </div>
              </>
            )}
            {section === 'system' && (
              <div className="settings-language">
                <h3>System</h3>
                <p>Application language</p>
                <label>
                  Language
                  <select id="zarvo-language" value={language} onChange={(e) => setLanguage(e.target.value as Language)} data-no-translate>
                    <option value="en">English</option>
                    <option value="th">ไทย</option>
                    <option value="zh">中文（简体）</option>
                  </select>
                </label>
              </div>
            )}
            <UpkeepSection section={section} onMaintenanceBusy={maintenanceBusyChanged} onInstallUpdate={onInstallUpdate ?? (async () => false)} />
          </div>
        </div>
        <footer>
          <span>Settings are saved automatically.</span>
          <button type="button" disabled={maintenanceBusy} onClick={onClose}>
            Done
          </button>
        </footer>
      </div>
    </div>,
  );
}
