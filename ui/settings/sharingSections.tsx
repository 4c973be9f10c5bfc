// The settings dialog's "Email Config" and "Cloud Storage" sections: the mail settings with the
// e-mail signatures, and the share-link server.

import { Cloud, Mail } from 'lucide-react';
import type { ReactNode } from 'react';
import type { SettingsSection } from '../foundation/mainWindow';
import { useTranslation } from '../i18n/LanguageProvider';
import { EmailConfigScreen } from '../mail/EmailConfigScreen';
import { ShareLinksSettings } from '../tools/share/ShareLinksSettings';

/** The two sections, in the order of the section list, with their icons. */
export const SHARING_SECTIONS: Array<{ id: SettingsSection; label: string; icon: ReactNode }> = [
  { id: 'email', label: 'Email Config', icon: <Mail size={16} /> },
  { id: 'cloud', label: 'Cloud Storage', icon: <Cloud size={16} /> },
];

/** The content of the "email" or "cloud" section; nothing for another section. */
export function SharingSection({ section }: { section: SettingsSection }) {
  const { tr } = useTranslation();
  if (section === 'email') return <EmailConfigScreen />;
  if (section === 'cloud')
    return (
      <div className="settings-cloud">
        {tr(<h3>Cloud Storage</h3>)}
        <ShareLinksSettings />
      </div>
    );
  return null;
}
