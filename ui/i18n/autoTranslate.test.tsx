import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import type { ReactNode } from 'react';
import { autoTranslate } from './autoTranslate';
import { translate } from './translate';
import { rawTitle, userText } from './userText';

const th = (s: string) => translate(s, 'th');

function Box({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <section data-label={label}>
      {label}
      {children}
    </section>
  );
}

describe('autoTranslate', () => {
  it('translates texts, titles, labels and placeholders of page elements', () => {
    const html = renderToStaticMarkup(
      autoTranslate(
        <div title="Close tab" aria-label="Save" data-x="Save">
          <input placeholder="Enter text" />
          {'Cancel'}
          {['Open', ['Print']]}
          {3}
        </div>,
        th,
      ),
    );
    expect(html).toBe(
      '<div title="ปิดแท็บ" aria-label="บันทึก" data-x="Save"><input placeholder="ป้อนข้อความ"/>ยกเลิกเปิดพิมพ์3</div>',
    );
  });

  it('leaves the user text alone, also where a pattern row would match it', () => {
    const html = renderToStaticMarkup(
      autoTranslate(
        <p>
          {userText('Page 3 draft.pdf', 'name')}
          <button {...rawTitle('Page 3 draft.pdf')}>Close</button>
        </p>,
        th,
      ),
    );
    expect(html).toContain('>Page 3 draft.pdf</span>');
    expect(html).toContain('title="Page 3 draft.pdf"');
    expect(html).toContain('>ปิด</button>');
  });

  it('walks children of components but not their other properties', () => {
    const html = renderToStaticMarkup(autoTranslate(<Box label="Save">Cancel</Box>, th));
    expect(html).toBe('<section data-label="Save">Saveยกเลิก</section>');
  });
});
