// The settings dialog's "Options" section (default PDF app and output folder) and its
// "Maintenance" section (updates, tool files and the office component).

import { Monitor, Wrench } from 'lucide-react';
import type { ReactNode } from 'react';
import type { SettingsSection } from '../foundation/mainWindow';
import { DefaultPdfWidget } from './DefaultPdfWidget';
import { MaintenancePanel } from './MaintenancePanel';
import { OutputFolderSettings } from './OutputFolderSettings';
import './settings.css';

/** The two sections' entries in the section list, with their icons. */
export const UPKEEP_SECTIONS: Array<{ id: SettingsSection; label: string; icon: ReactNode }> = [
  { id: 'options', label: 'Options', icon: <Monitor size={16} /> },
  { id: 'maintenance', label: 'Maintenance', icon: <Wrench size={16} /> },
];

export interface UpkeepSectionProps {
  section: SettingsSection;
  /** Told whenever maintenance work starts or ends. */
  onMaintenanceBusy: (busy: boolean) => void;
  /** The main window's install routine: false when the user kept a document open. */
  onInstallUpdate: () => Promise<boolean>;
}

/** The content of the "options" or "maintenance" section; nothing for another section. */
export function UpkeepSection({ section, onMaintenanceBusy, onInstallUpdate }: UpkeepSectionProps) {
  if (section === 'options')
    return (
      <div className="settings-options">
        <DefaultPdfWidget />
        <OutputFolderSettings />
      </div>
    );
  if (section === 'maintenance') return <MaintenancePanel onBusy={onMaintenanceBusy} onInstallUpdate={onInstallUpdate} />;
  return null;
}
