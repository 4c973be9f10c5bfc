// The About ribbon tab's product block: the product logo, the name with the version, and the line
// under it.

import { BrandLogo } from '../foundation/BrandLogo';
import { useTranslation } from '../i18n/LanguageProvider';

export function AboutPanel({ version }: { version: string }) {
  const { t } = useTranslation();
  return (
    <div className="about-product">
      <BrandLogo className="about-brand-logo" />
      <div className="about-product-copy">
        <strong data-no-translate translate="no">
          Zarvo PDF {version}
        </strong>
        <div className="ribbon-version">{t('PDF Viewer & Desktop Integration')}</div>
      </div>
    </div>
  );
}
