// Texts of the ZIP tool and share links that the main table does not hold.

import type { TranslationRow } from '../../i18n/translationRow';

export const rows: TranslationRow[] = [
  ["Share link", "ลิงก์แชร์", "共享链接"],
];
