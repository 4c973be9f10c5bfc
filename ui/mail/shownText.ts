// Stored texts as the mail screens show them: a long value is cut to a readable length in the
// display only; the value itself stays as it is.

/** The most characters of a stored name or address that a list shows. */
export const SHOWN_TEXT_MAX = 100;

/** The text's first `max` characters (whole code points), followed by "…" when more was cut off. */
export function shownText(text: string, max = SHOWN_TEXT_MAX): string {
  if (text.length <= max) return text;
  let end = 0;
  for (let count = 0; count < max && end < text.length; count++) {
    const code = text.codePointAt(end)!;
    end += code > 0xffff ? 2 : 1;
  }
  return end < text.length ? `${text.slice(0, end)}…` : text;
}
