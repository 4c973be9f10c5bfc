// Small list operations of the image screen.

/** The list with the item at `from` taken out and inserted at `to`. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const out = [...list];
  const [item] = out.splice(from, 1);
  out.splice(to, 0, item);
  return out;
}

/** A page selection as its text: the numbers joined by ",". */
export function selectionText(pages: readonly number[]): string {
  return pages.join(',');
}
