// Texts of the maintenance panel and the component setup that the main table does not hold.

import type { TranslationRow } from '../i18n/translationRow';

export const rows: readonly TranslationRow[] = [
  ["Update Zarvo PDF and repair missing tools in one step.", "อัปเดต Zarvo PDF และซ่อมแซมเครื่องมือที่ขาดหายในขั้นตอนเดียว", "一步更新 Zarvo PDF 并修复缺失的工具。"],
  ["Setting up document conversion tools…", "กำลังตั้งค่าเครื่องมือแปลงเอกสาร…", "正在设置文档转换工具…"],
  ["Verifying document conversion tools…", "กำลังตรวจสอบเครื่องมือแปลงเอกสาร…", "正在验证文档转换工具…"],
  ["Installing document conversion tools…", "กำลังติดตั้งเครื่องมือแปลงเอกสาร…", "正在安装文档转换工具…"],
  ["Downloading document conversion tools…", "กำลังดาวน์โหลดเครื่องมือแปลงเอกสาร…", "正在下载文档转换工具…"],
  ["Document conversion tools are ready", "เครื่องมือแปลงเอกสารพร้อมใช้งานแล้ว", "文档转换工具已就绪"],
  ["Updating document conversion tools", "กำลังอัปเดตเครื่องมือแปลงเอกสาร", "正在更新文档转换工具"],
  ["The tools are ready for offline use on this computer.", "เครื่องมือพร้อมใช้งานแบบออฟไลน์บนคอมพิวเตอร์เครื่องนี้แล้ว", "这些工具已可在这台电脑上离线使用。"],
  ["The tools are being prepared for offline use on this computer.", "กำลังเตรียมเครื่องมือสำหรับใช้งานแบบออฟไลน์บนคอมพิวเตอร์เครื่องนี้", "正在这台电脑上准备这些工具以供离线使用。"],
];
