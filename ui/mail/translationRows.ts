// Texts of the mail screens that the main table does not hold.

import type { TranslationRow } from '../i18n/translationRow';

export const rows: TranslationRow[] = [
  ["CC", "สำเนาถึง", "抄送"],
  ["Formatting", "การจัดรูปแบบ", "格式"],
  ["Signature preview", "ตัวอย่างลายเซ็น", "签名预览"],
  ["Recent recipient", "ผู้รับล่าสุด", "最近的收件人"],
  ["Import contacts CSV file", "ไฟล์ CSV รายชื่อติดต่อที่จะนำเข้า", "要导入的联系人 CSV 文件"],
  ["Signature image file", "ไฟล์รูปภาพลายเซ็น", "签名图片文件"],
];
