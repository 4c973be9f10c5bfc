// Texts of the mail screens that the main table does not hold.

import type { TranslationRow } from '../i18n/translationRow';

export const rows: TranslationRow[] = [
  ["CC", "สำเนาถึง", "抄送"],
  ["Formatting", "การจัดรูปแบบ", "格式"],
  ["Signature preview", "ตัวอย่างลายเซ็น", "签名预览"],
  ["Recent recipient", "ผู้รับล่าสุด", "最近的收件人"],
  ["Import contacts CSV file", "ไฟล์ CSV รายชื่อติดต่อที่จะนำเข้า", "要导入的联系人 CSV 文件"],
  ["Signature image file", "ไฟล์รูปภาพลายเซ็น", "签名图片文件"],
  [
    "The saved contacts could not be read, so they cannot be changed here. Repair the contacts file or move it away, then open Contact again.",
    "ไม่สามารถอ่านรายชื่อติดต่อที่บันทึกไว้ได้ จึงแก้ไขที่นี่ไม่ได้ โปรดซ่อมแซมไฟล์รายชื่อติดต่อหรือย้ายไฟล์ออกไป แล้วเปิดรายชื่อติดต่ออีกครั้ง",
    "无法读取已保存的联系人，因此无法在此更改。请修复联系人文件或将其移走，然后重新打开联系人。",
  ],
];
