import { describe, expect, it } from 'vitest';
import { PRINT_TEXT_KEYS, printText } from './printTexts';

// Texts that Chinese shows in English.
const ENGLISH_IN_CHINESE = [
  'Loading document…',
  'Loading printers…',
  'Select printer',
  'Refresh printers',
  'No printers found. Add a printer in the system settings and refresh.',
  'e.g. 1-3, 5, 8',
  'Enter valid pages within this document.',
  'Preparing preview…',
  'Ready',
  'Offline',
  'Out of paper',
  'Printer error',
  'Landscape',
  'Portrait',
  'pages',
  'sets',
  'One page per sheet',
  'copies per sheet',
  'pages per sheet',
];

describe('printText', () => {
  it('gives every text in Thai, and in Chinese unless it stays English there', () => {
    for (const key of PRINT_TEXT_KEYS) {
      const english = printText('en', key);
      expect(/[\u0e00-\u0e7f]/.test(printText('th', key)), key).toBe(true);
      const chinese = printText('zh', key);
      if (!/[\u4e00-\u9fff]/.test(chinese)) {
        expect(ENGLISH_IN_CHINESE, key).toContain(english);
        expect(chinese, key).toBe(english);
      }
    }
    for (const english of ENGLISH_IN_CHINESE) {
      expect(PRINT_TEXT_KEYS.some((key) => printText('en', key) === english && printText('zh', key) === english), english).toBe(true);
    }
  });

  it.each([
    ['en', 'status:Sent to the system print queue', 'Sent to the system print queue'],
    ['th', 'Sent to the system print queue', 'ส่งงานไปยังคิวพิมพ์ของระบบแล้ว'],
    ['th', 'status:Sent to the system print queue', 'ส่งงานเข้าคิวพิมพ์ของระบบแล้ว'],
    ['en', 'field:Color', 'Color'],
    ['zh', 'field:Color', '颜色'],
    ['zh', 'Color', '彩色'],
    ['zh', 'summary:Landscape', 'Landscape'],
    ['zh', 'Landscape', '横向'],
    ['en', 'Error: ', 'Error: '],
    ['fr', 'Print', 'Print'],
  ] as const)('%s %j', (language, key, expected) => {
    expect(printText(language, key)).toBe(expected);
  });
});
