// Texts of the export screen and the image conversions that the main table does not hold.

import type { TranslationRow } from '../../i18n/translationRow';

export const rows: TranslationRow[] = [
  ["DPI", "DPI", "DPI"],
  ["Saved:", "บันทึกแล้ว:", "已保存："],
];
