import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { autoTranslate } from '../i18n/autoTranslate';
import { translate } from '../i18n/translate';
import { DAMAGED_PDF } from '../document/damagedPdf';
import { renderErrorReason } from './RenderErrorReason';

describe("a page error box's reason", () => {
  it.each<[string, string, string]>([
    ['th', DAMAGED_PDF, 'PDF นี้เสียหายและไม่สามารถอ่านได้'],
    ['zh', DAMAGED_PDF, '此 PDF 已损坏，无法读取。'],
    ['en', DAMAGED_PDF, DAMAGED_PDF],
    // Another failure keeps its own text, even where it happens to be a text of the table.
    ['th', 'TypeError: Cannot read properties of undefined', 'TypeError: Cannot read properties of undefined'],
    ['th', 'Save', 'Save'],
  ])('in %s, %j', (language, text, shown) => {
    const html = renderToStaticMarkup(<div>{autoTranslate(renderErrorReason(text), (s) => translate(s, language))}</div>);
    expect(html).toMatch(new RegExp(`^<div><small[^>]* title="${shown}">${shown}</small></div>$`.replace(/[.()]/g, '\\$&')));
  });
});
