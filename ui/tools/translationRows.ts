// Texts of the tools host and the page tools that the main table does not hold yet.

import type { TranslationRow } from '../i18n/translationRow';

export const rows: TranslationRow[] = [
  ["file", "ไฟล์", "个文件"],
  ["page", "หน้า", "页"],
  ["Select page", "เลือกหน้า", "选择页面"],
];
