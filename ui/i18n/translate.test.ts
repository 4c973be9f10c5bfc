import { describe, expect, it } from 'vitest';
import { translate, translationTable } from './translate';
import { translationRows } from './translationTable';

describe('translation table', () => {
  it('has one Thai and one Chinese value for every row, with the placeholders of its key', () => {
    const keys = new Set<string>();
    for (const [key, th, zh] of translationRows) {
      expect(keys.has(key), key).toBe(false);
      keys.add(key);
      expect(th.trim(), key).not.toBe('');
      expect(zh.trim(), key).not.toBe('');
      const ph = (s: string) => [...s.matchAll(/\{\w+\}/g)].map((m) => m[0]).sort().join();
      expect(ph(th), key).toBe(ph(key));
      expect(ph(zh), key).toBe(ph(key));
      if (key.endsWith(': ')) {
        expect(th.endsWith(': '), key).toBe(true);
        expect(zh.endsWith(' '), key).toBe(false);
      }
    }
    expect(translationTable.size).toBe(translationRows.length);
    expect(translationRows.length).toBeGreaterThanOrEqual(741);
  });
});

describe('translate', () => {
  it.each([
    // exact rows keep the surrounding white space
    ['  Save  ', 'th', '  บันทึก  '],
    ['\nSave ', 'zh', '\n保存 '],
    // prefix rows keep the rest untranslated
    ['Saved: C:/Docs/Page 3.pdf', 'zh', '已保存：C:/Docs/Page 3.pdf'],
    ['Saved: /home/u/Save.pdf', 'th', 'บันทึกแล้ว: /home/u/Save.pdf'],
    ['Unable to close the application: PERMISSION', 'zh', '无法关闭应用：PERMISSION'],
    // pattern rows fill their placeholders with the matched texts
    ['Update available: 1.2.3', 'th', 'มีเวอร์ชันใหม่: 1.2.3'],
    ['Cannot delete page: bad xref. Original file unchanged.', 'zh', '无法对页面执行delete：bad xref。原文件未更改。'],
    ['Page 12', 'th', 'หน้า 12'],
    ['Page 12', 'zh', '第 12 页'],
    ['Page 1–40', 'zh', '第 1–40 页'],
    ['3 matches', 'zh', '3 个匹配'],
    ['12 pages', 'th', '12 หน้า'],
    ['{0} files · {1} pages', 'zh', '{0} 个文件 · {1} 页'],
    ['  Page 7 ', 'th', '  หน้า 7 '],
    // the damaged-file sentence, on its own and quoted by other texts
    ['This PDF is damaged and could not be read.', 'th', 'PDF นี้เสียหายและไม่สามารถอ่านได้'],
    ['This PDF is damaged and could not be read.', 'zh', '此 PDF 已损坏，无法读取。'],
    ['Cannot delete page: This PDF is damaged and could not be read. Original file unchanged.', 'zh', '无法对页面执行delete：此 PDF 已损坏，无法读取。原文件未更改。'],
    ['Cannot delete page: This PDF is damaged and could not be read. Original file unchanged.', 'th', 'ไม่สามารถdeleteหน้า: PDF นี้เสียหายและไม่สามารถอ่านได้ ไฟล์ต้นฉบับไม่เปลี่ยนแปลง'],
    ['Rotation failed: This PDF is damaged and could not be read.', 'th', 'หมุนไม่สำเร็จ: PDF นี้เสียหายและไม่สามารถอ่านได้'],
    ['PDF recovery failed. The original file is unchanged. This PDF is damaged and could not be read.', 'zh', 'PDF 修复失败，原文件未更改。此 PDF 已损坏，无法读取。'],
    // a file name that is a text of the table stays as it is inside another text
    ['Rotation failed: Save', 'zh', '旋转失败：Save'],
    // tool ids show their alias
    ['text', 'en', 'Add Text'],
    ['text', 'th', 'เพิ่มข้อความ'],
    [' hand', 'zh', ' 抓手'],
    // label and value
    ['Blur: Low', 'th', 'เบลอ: ต่ำ'],
    // fixed forms
    ['Pin report.pdf', 'th', 'ปักหมุด report.pdf'],
    ['Unpin Save.pdf', 'zh', '取消固定 Save.pdf'],
    ['Remove Page 3 draft.pdf from recent files', 'zh', '从最近文件中移除：Page 3 draft.pdf'],
    ['Go to Page 4 · Home', 'th', 'ไปที่ หน้า 4 · หน้าแรก'],
    // the system's own terms, never Windows
    ['In the system settings, find .pdf and choose Zarvo PDF.', 'th', 'ในการตั้งค่าระบบ ให้ค้นหา .pdf แล้วเลือก Zarvo PDF'],
    ['Loading system fonts…', 'zh', '正在加载系统字体…'],
    ['Unable to open the file picker.', 'zh', '无法打开文件选择器。'],
    // protocol words stay as they are in every language
    ['TEST SMTP', 'th', 'TEST SMTP'],
    ['TEST SMTP', 'zh', 'TEST SMTP'],
    ['TEST IMAP', 'th', 'TEST IMAP'],
    ['TEST IMAP', 'zh', 'TEST IMAP'],
    // no row: unchanged in every language
    ['Quarterly report', 'th', 'Quarterly report'],
    ['Quarterly report', 'en', 'Quarterly report'],
    ['Save', 'en', 'Save'],
    ['', 'zh', ''],
  ])('%j in %s', (text, lang, expected) => {
    expect(translate(text, lang)).toBe(expected);
  });

  it('fills the first pattern row in table order', () => {
    // "Page 1–{0}" comes before "Page {0}", so the range form wins.
    expect(translate('Page 1–9', 'th')).toBe('หน้า 1–9');
  });

  it('treats the language "zh" and any other non-Thai language as Chinese', () => {
    expect(translate('Cancel', 'fr')).toBe('取消');
  });
});
