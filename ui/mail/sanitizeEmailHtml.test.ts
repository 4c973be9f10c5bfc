// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { escapeHtml, sanitizeEmailHtml } from './sanitizeEmailHtml';

describe('sanitizeEmailHtml', () => {
  it.each([
    ['plain text is escaped', 'a < b & c > "d"', 'a &lt; b &amp; c &gt; "d"'],
    ['kept formatting stays', '<div><b>B</b><i>I</i><u>U</u><strong>S</strong><em>E</em><br></div>', '<div><b>B</b><i>I</i><u>U</u><strong>S</strong><em>E</em><br></div>'],
    ['lists stay', '<ul><li>a</li></ul><ol><li>b</li></ol>', '<ul><li>a</li></ul><ol><li>b</li></ol>'],
    ['other elements give way to their children', '<section><h1>Title <img src="x">here</h1></section>', 'Title here'],
    ['a table keeps its text only', '<table><tr><td>a</td><td>b</td></tr></table>', 'ab'],
    ['script text stays inert text', '<script>alert(1)</script>', 'alert(1)'],
    ['comments are dropped', 'a<!-- <img src=x onerror=alert(1)> -->b', 'ab'],
    ['event handlers and classes are dropped', '<div onclick="x()" class="c" id="i" title="t">d</div>', '<div>d</div>'],
    ['alignment from the style', '<p style="color: red; text-align: center">c</p>', '<p style="text-align: center;">c</p>'],
    ['alignment from the align attribute', '<div align="RIGHT">r</div>', '<div style="text-align: right;">r</div>'],
    ['other alignments are dropped', '<div style="text-align: justify">j</div><div align="justify">k</div>', '<div>j</div><div>k</div>'],
    ['font sizes 2, 3 and 5 only', '<font size="5" color="red" face="x">a</font><font size="7">b</font><font size=" 3">c</font>', '<font size="5">a</font><font>b</font><font>c</font>'],
    ['https links stay', '<a href="https://example.com/a?b=1&amp;c=2" target="_blank">l</a>', '<a href="https://example.com/a?b=1&amp;c=2">l</a>'],
    ['other links lose their address', '<a href="javascript:alert(1)">j</a><a href="http://x">h</a><a href=" https://x">s</a><a href="HTTPS://x">u</a>', '<a>j</a><a>h</a><a>s</a><a>u</a>'],
    ['svg and math content is flattened', '<svg><a href="https://x"><text>t</text></a></svg><math><mi>m</mi></math>', 'tm'],
  ])('%s', (_, input, expected) => {
    expect(sanitizeEmailHtml(input)).toBe(expected);
  });

  it('keeps a quote inside a link address from leaving its attribute', () => {
    const href = 'https://x/"><img src=x onerror=alert(1)>';
    const out = sanitizeEmailHtml(`<a href='${href}'>q</a>`);
    const parsed = new DOMParser().parseFromString(out, 'text/html').body;
    expect(parsed.querySelectorAll('*').length).toBe(1);
    expect(parsed.querySelector('a')?.getAttribute('href')).toBe(href);
    expect(parsed.textContent).toBe('q');
  });

  it('gives the same HTML when run again on its own output', () => {
    const inputs = ['<p align=center><font size=2><a href="https://a/?x=<b>">x</a></font></p>', '<div><ul><li><p>a<br>b</p></li></ul></div>', '<b><i>x</b>y</i>'];
    for (const input of inputs) {
      const once = sanitizeEmailHtml(input);
      expect(sanitizeEmailHtml(once)).toBe(once);
    }
  });
});

describe('escapeHtml', () => {
  it('escapes the five markup characters', () => {
    expect(escapeHtml(`<a href="x">'&'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;');
  });
});
