// Twelve colour swatches; the one equal to the value (ignoring case) is shown pressed.

import { useTranslation } from '../../i18n/LanguageProvider';

export const PALETTE: ReadonlyArray<{ name: string; colour: string }> = [
  { name: 'Black', colour: '#222222' },
  { name: 'White', colour: '#ffffff' },
  { name: 'Gray', colour: '#808080' },
  { name: 'Red', colour: '#e53935' },
  { name: 'Orange', colour: '#fb8c00' },
  { name: 'Yellow', colour: '#ffdc00' },
  { name: 'Green', colour: '#43a047' },
  { name: 'Teal', colour: '#009688' },
  { name: 'Cyan', colour: '#00acc1' },
  { name: 'Blue', colour: '#2454b8' },
  { name: 'Purple', colour: '#8e24aa' },
  { name: 'Pink', colour: '#d81b60' },
];

export interface ColorPaletteProps {
  label: string;
  value: string;
  disabled?: boolean;
  onChange: (colour: string) => void;
}

export function ColorPalette({ label, value, disabled = false, onChange }: ColorPaletteProps) {
  const { t } = useTranslation();
  const current = value.toLowerCase();
  return (
    <div className="color-palette" role="group" aria-label={t(label)}>
      {PALETTE.map(({ name, colour }) => (
        <button
          key={colour}
          type="button"
          className={`color-swatch${current === colour ? ' selected' : ''}`}
          style={{ background: colour }}
          aria-label={`${t(label)}: ${t(name)}`}
          title={t(name)}
          aria-pressed={current === colour}
          disabled={disabled}
          onClick={() => onChange(colour)}
        />
      ))}
    </div>
  );
}
