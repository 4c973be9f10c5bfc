// Line breaking of text and note records: paragraphs at line feeds, each broken character by
// character at the box width. The width of a line is the sum of its characters' widths, each
// character measured once, so breaking stays linear in the length of the text however long it is.

/** Splits text into lines no wider than maxWidth (a line always takes at least one character). */
export function wrapText(text: string, maxWidth: number, measure: (s: string) => number, maxLines = Infinity): string[] {
  const widths = new Map<string, number>();
  const widthOf = (ch: string) => {
    let w = widths.get(ch);
    if (w === undefined) {
      w = measure(ch);
      widths.set(ch, w);
    }
    return w;
  };
  const lines: string[] = [];
  for (const paragraph of text.split('\n')) {
    if (lines.length >= maxLines) break;
    let line: string[] = [];
    let width = 0;
    for (const ch of paragraph) {
      const w = widthOf(ch);
      if (line.length > 0 && width + w > maxWidth) {
        lines.push(line.join(''));
        if (lines.length >= maxLines) break;
        line = [];
        width = 0;
      }
      line.push(ch);
      width += w;
    }
    if (lines.length < maxLines) lines.push(line.join(''));
  }
  return lines;
}
