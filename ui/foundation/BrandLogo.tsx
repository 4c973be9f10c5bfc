// The square product logo: the Home page's identity mark and the About block's logo.

import squareLogo from 'virtual:brand-logo';

export function BrandLogo({ className = '' }: { className?: string }) {
  return <img className={`brand-logo${className ? ` ${className}` : ''}`} src={squareLogo} alt="Zarvo PDF" draggable={false} data-no-translate />;
}
