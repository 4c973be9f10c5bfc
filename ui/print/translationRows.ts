// The main window's printing texts (the print window itself has its own texts in printTexts.ts).

import type { TranslationRow } from '../i18n/translationRow';

export const rows: TranslationRow[] = [
  ["System printing is available in the desktop application.", "การพิมพ์ผ่านระบบใช้ได้ในแอปพลิเคชันเดสก์ท็อป", "系统打印仅在桌面应用程序中可用。"],
];
