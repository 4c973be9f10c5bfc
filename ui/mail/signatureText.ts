// The signature editor's text: reading the editable area back into a text with the image's place,
// and the caret's character offset in it.

/** Marks the image element of the editable signature text. */
export const SIGNATURE_IMAGE_ATTRIBUTE = 'data-signature-image';
/** Marks the line break that only makes a final empty line visible; it is no part of the text. */
export const FILLER_ATTRIBUTE = 'data-filler';

const BLOCKS = new Set(['DIV', 'P', 'LI']);

/**
 * The text of an editable area (line breaks as "\n") and the character offset of its image, or null
 * when the image is gone. Line breaks count as text; the image counts as nothing.
 */
export function readSignatureText(root: Node): { text: string; imageAt: number | null } {
  let text = '';
  let imageAt: number | null = null;
  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === 3) {
        text += (child as Text).data;
      } else if (child.nodeType === 1) {
        const element = child as Element;
        if (element.tagName === 'BR') {
          if (!element.hasAttribute(FILLER_ATTRIBUTE)) text += '\n';
        } else if (element.tagName === 'IMG') {
          if (element.hasAttribute(SIGNATURE_IMAGE_ATTRIBUTE) && imageAt === null) imageAt = text.length;
        } else {
          // A block the browser made for a new line starts on a line of its own.
          if (BLOCKS.has(element.tagName) && text !== '' && !text.endsWith('\n')) text += '\n';
          walk(element);
        }
      }
    }
  };
  walk(root);
  return { text, imageAt };
}

/** The character offset of a point (node and offset) inside the area, as readSignatureText counts. */
export function textOffsetAt(root: Node, node: Node, offset: number): number {
  const range = root.ownerDocument!.createRange();
  range.setStart(root, 0);
  range.setEnd(node, offset);
  return readSignatureText(range.cloneContents()).text.length;
}

/** Counts characters as code points. */
export function characterCount(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}
