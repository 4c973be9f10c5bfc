// The HTML that leaves the page as a message body: the editor's content parsed in an inert
// document (no scripts run, nothing loads) and copied node by node, keeping text and a short list of
// formatting elements with the few attributes they need. Everything else is dropped or replaced by
// its children, comments included, so that nothing the editor may hold can act in a mail reader.

const HTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';
const KEPT_ELEMENTS = new Set(['div', 'p', 'br', 'b', 'strong', 'i', 'em', 'u', 'ul', 'ol', 'li', 'span', 'font', 'a']);
const ALIGNMENTS = new Set(['left', 'center', 'right']);
const FONT_SIZES = new Set(['2', '3', '5']);

/** Text escaped for HTML element content and attribute values. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

function alignmentOf(element: Element): string | null {
  const fromStyle = (element as HTMLElement).style?.textAlign?.trim().toLowerCase();
  if (fromStyle && ALIGNMENTS.has(fromStyle)) return fromStyle;
  const fromAttribute = element.getAttribute('align')?.trim().toLowerCase();
  if (fromAttribute && ALIGNMENTS.has(fromAttribute)) return fromAttribute;
  return null;
}

/** A clean copy of a kept element, without children: only the attributes it may carry. */
function cleanCopy(element: Element, name: string, doc: Document): Element {
  const copy = doc.createElement(name);
  const align = alignmentOf(element);
  if (align) copy.setAttribute('style', `text-align: ${align};`);
  if (name === 'font') {
    const size = element.getAttribute('size');
    if (size !== null && FONT_SIZES.has(size)) copy.setAttribute('size', size);
  }
  if (name === 'a') {
    const href = element.getAttribute('href');
    if (href !== null && href.startsWith('https://')) copy.setAttribute('href', href);
  }
  return copy;
}

/**
 * The body's HTML reduced to text and the elements DIV, P, BR, B, STRONG, I, EM, U, UL, OL, LI,
 * SPAN, FONT and A. Other elements give way to their children; comments and every other attribute
 * are dropped, except a left, center or right text alignment (from the style or the align
 * attribute), a FONT size of 2, 3 or 5, and a link starting with "https://".
 */
export function sanitizeEmailHtml(html: string, inert: Document = document.implementation.createHTMLDocument('')): string {
  const source = inert.createElement('body');
  source.innerHTML = html;
  const out = inert.createElement('div');
  // An explicit stack keeps a deeply nested body from exhausting the call stack.
  const stack: Array<{ from: Node; to: Node; next: number }> = [{ from: source, to: out, next: 0 }];
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    const child = top.from.childNodes[top.next++];
    if (!child) {
      stack.pop();
      continue;
    }
    if (child.nodeType === 3) {
      top.to.appendChild(inert.createTextNode((child as Text).data));
    } else if (child.nodeType === 1) {
      const element = child as Element;
      const name = element.namespaceURI === HTML_NAMESPACE ? element.localName.toLowerCase() : '';
      if (KEPT_ELEMENTS.has(name)) {
        const copy = cleanCopy(element, name, inert);
        top.to.appendChild(copy);
        stack.push({ from: element, to: copy, next: 0 });
      } else {
        stack.push({ from: element, to: top.to, next: 0 });
      }
    }
    // Comments, processing instructions and other nodes are left out.
  }
  return out.innerHTML;
}
