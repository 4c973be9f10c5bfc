// Texts of the conversion screens that the main table does not hold.

import type { TranslationRow } from '../../i18n/translationRow';

export const rows: readonly TranslationRow[] = [
  // The page's own failures read "Error: " and their message, each part translated apart.
  ["Error:", "ข้อผิดพลาด:", "错误："],
  ["0 mm", "0 มม.", "0 毫米"],
  ["12 mm", "12 มม.", "12 毫米"],
  ["20 mm", "20 มม.", "20 毫米"],
];
