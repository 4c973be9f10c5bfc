// The print window's own texts. The window does not go through the page's translation table: each
// text is written here in English, Thai and Chinese, and the window picks its language's column
// ("th", "zh", anything else English). A Chinese column left null shows the English text.

type Row = readonly [thai: string, chinese: string | null];

const ROWS = {
  // Status box and notices.
  'Sent to the system print queue': ['ส่งงานไปยังคิวพิมพ์ของระบบแล้ว', '已发送到系统打印队列'],
  'status:Sent to the system print queue': ['ส่งงานเข้าคิวพิมพ์ของระบบแล้ว', '已发送到系统打印队列'],
  'Sending to the system print queue…': ['กำลังส่งงานเข้าคิวพิมพ์ของระบบ…', '正在发送到系统打印队列…'],
  'Cancelling print job…': ['กำลังยกเลิกงานพิมพ์…', '正在取消打印任务…'],
  'Print job cancelled': ['ยกเลิกงานพิมพ์แล้ว', '打印任务已取消'],
  'Print job failed': ['ส่งงานพิมพ์ไม่สำเร็จ', '打印任务失败'],
  'Unable to complete this action': ['ดำเนินการไม่สำเร็จ', '无法完成此操作'],
  'Please wait. Do not send this job again.': ['โปรดรอ ไม่ต้องกดส่งงานซ้ำ', '请稍候，无需重复发送此任务。'],
  'sides sent': ['ด้านที่ส่งแล้ว', '面已发送'],
  'You can adjust the settings and print again.': ['สามารถปรับการตั้งค่าแล้วสั่งพิมพ์ใหม่ได้', '您可以调整设置后重新打印。'],
  'Print progress': ['ความคืบหน้าการพิมพ์', '打印进度'],
  'Error: ': ['ข้อผิดพลาด: ', '错误：'],
  // Texts that Chinese shows in English.
  'Loading document…': ['กำลังเปิดเอกสาร…', null],
  'Loading printers…': ['กำลังค้นหาเครื่องพิมพ์…', null],
  'Select printer': ['เลือกเครื่องพิมพ์', null],
  'Refresh printers': ['ค้นหาเครื่องพิมพ์อีกครั้ง', null],
  'No printers found. Add a printer in the system settings and refresh.': ['ไม่พบเครื่องพิมพ์ เพิ่มเครื่องพิมพ์ในการตั้งค่าระบบ แล้วกดค้นหาอีกครั้ง', null],
  'e.g. 1-3, 5, 8': ['เช่น 1-3, 5, 8', null],
  'Enter valid pages within this document.': ['ระบุเลขหน้าหรือช่วงหน้าที่มีในเอกสาร', null],
  'Preparing preview…': ['กำลังเตรียมตัวอย่าง…', null],
  Ready: ['พร้อมใช้งาน', null],
  Offline: ['ออฟไลน์', null],
  'Out of paper': ['กระดาษหมด', null],
  'Printer error': ['เครื่องพิมพ์มีข้อผิดพลาด', null],
  'summary:Landscape': ['แนวนอน', null],
  'summary:Portrait': ['แนวตั้ง', null],
  'summary:pages': ['หน้า', null],
  'summary:sets': ['ชุด', null],
  'summary:One page per sheet': ['หน้าเดียวต่อแผ่น', null],
  'summary:copies per sheet': ['สำเนาต่อแผ่น', null],
  'summary:pages per sheet': ['หน้าต่อแผ่น', null],
  // Settings panel.
  Printer: ['เครื่องพิมพ์', '打印机'],
  'Printer properties': ['คุณสมบัติเครื่องพิมพ์', '打印机属性'],
  Copies: ['จำนวนชุด', '份数'],
  Collate: ['เรียงชุด', '逐份打印'],
  'Page layout': ['การจัดหน้า', '页面布局'],
  'One page per sheet': ['หน้าเดียวต่อแผ่น', '每张纸一页'],
  'Repeat the same page': ['พิมพ์หน้าเดิมซ้ำ', '重复同一页'],
  'Multiple pages per sheet': ['หลายหน้าต่อแผ่น', '每张纸多页'],
  'Copies per sheet': ['สำเนาต่อแผ่น', '每张纸份数'],
  'Pages per sheet': ['หน้าต่อแผ่น', '每张纸页数'],
  'Prints one document page on each sheet.': ['พิมพ์เอกสารหน้าละหนึ่งแผ่น', '每张纸打印文档的一页。'],
  'Repeats the same page on each sheet. Copies controls the number of sets.': [
    'พิมพ์หน้าเดิมซ้ำบนแต่ละแผ่น จำนวนชุดกำหนดจำนวนชุดที่พิมพ์',
    '在每张纸上重复同一页。份数决定打印的套数。',
  ],
  'Places selected pages in order on each sheet; unused spaces stay blank.': [
    'วางหน้าที่เลือกเรียงตามลำดับบนแต่ละแผ่น ช่องที่ไม่ได้ใช้จะเว้นว่าง',
    '按顺序将所选页面排在每张纸上；未用的位置留空。',
  ],
  'Pages to print': ['หน้าที่จะพิมพ์', '打印页面'],
  'All pages': ['ทุกหน้า', '全部页面'],
  'Current page': ['หน้าปัจจุบัน', '当前页'],
  Pages: ['หน้า', '页面'],
  'Paper size': ['ขนาดกระดาษ', '纸张大小'],
  mm: ['มม.', '毫米'],
  Orientation: ['แนวการพิมพ์', '方向'],
  Portrait: ['แนวตั้ง', '纵向'],
  Landscape: ['แนวนอน', '横向'],
  'Print resolution': ['ความละเอียดการพิมพ์', '打印分辨率'],
  'Document limits printing to 150 DPI.': ['เอกสารนี้อนุญาตให้พิมพ์ได้สูงสุด 150 DPI', '此文档的打印分辨率上限为 150 DPI。'],
  'Very large pages may be rendered at a lower resolution.': ['หน้าที่มีขนาดใหญ่มากอาจพิมพ์ด้วยความละเอียดที่ต่ำลง', '非常大的页面可能以较低分辨率渲染。'],
  'Page scaling': ['การปรับขนาดหน้า', '页面缩放'],
  'Fit to printable area': ['พอดีกับพื้นที่พิมพ์', '适合可打印区域'],
  'Actual size (100%)': ['ขนาดจริง (100%)', '实际大小 (100%)'],
  'Shrink oversized pages': ['ย่อหน้าที่ใหญ่เกิน', '缩小过大的页面'],
  'Custom scale': ['กำหนดขนาดเอง', '自定义缩放'],
  'Scale (%)': ['มาตราส่วน (%)', '缩放 (%)'],
  'field:Color': ['สี', '颜色'],
  Color: ['สี', '彩色'],
  Grayscale: ['ขาวดำ', '灰度'],
  'Two-sided printing': ['พิมพ์สองหน้า', '双面打印'],
  'One-sided': ['หน้าเดียว', '单面'],
  'Flip on long edge': ['พลิกตามขอบยาว', '长边翻转'],
  'Flip on short edge': ['พลิกตามขอบสั้น', '短边翻转'],
  'More settings': ['การตั้งค่าเพิ่มเติม', '更多设置'],
  'Paper tray': ['ถาดกระดาษ', '纸盒'],
  'Printer default': ['ค่าเริ่มต้นของเครื่องพิมพ์', '打印机默认'],
  'Reverse page order': ['พิมพ์กลับลำดับหน้า', '逆序打印'],
  // Preview and footer.
  'Print preview': ['ตัวอย่างก่อนพิมพ์', '打印预览'],
  'Fit page': ['พอดีหน้า', '适合页面'],
  'Previous sheet': ['แผ่นก่อนหน้า', '上一张'],
  'Next sheet': ['แผ่นถัดไป', '下一张'],
  Zoom: ['ย่อ/ขยาย', '缩放'],
  Close: ['ปิด', '关闭'],
  'Cancel job': ['ยกเลิกงาน', '取消任务'],
  Cancel: ['ยกเลิก', '取消'],
  Retry: ['ลองอีกครั้ง', '重试'],
  Print: ['พิมพ์', '打印'],
} as const satisfies Record<string, Row>;

export type PrintTextKey = keyof typeof ROWS;

/** The text of a key in the window's language; keys with a "name:" prefix drop it in English. */
export function printText(language: string, key: PrintTextKey): string {
  const row: Row = ROWS[key];
  if (language === 'th') return row[0];
  if (language === 'zh' && row[1] !== null) return row[1];
  const colon = key.indexOf(':');
  return colon > 0 && !key.endsWith(': ') ? key.slice(colon + 1) : key;
}

/** Every key, for tests. */
export const PRINT_TEXT_KEYS = Object.keys(ROWS) as PrintTextKey[];
