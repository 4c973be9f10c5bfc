// Texts of the annotation editor, its dialogs and saving that the main table does not hold yet.

import type { TranslationRow } from '../i18n/translationRow';

export const rows: TranslationRow[] = [
  ["Error: ", "ข้อผิดพลาด: ", "错误："],
  ["Ink", "สีหมึก", "墨水颜色"],
  ["Use {0}", "ใช้ {0}", "使用 {0}"],
  ["Delete {0}", "ลบ {0}", "删除 {0}"],
];
