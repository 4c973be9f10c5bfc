// The first drawing of a newly shown document: work that its opening puts off, so as not to slow
// pdf.js's loading and first page with a second busy thread, starts once a page of the document has
// been drawn or has failed in a workspace, once the document was left before that (its workspace
// went, or another opening hid its tab), or after a bound when no workspace shows it.

const waiting = new Map<object, Set<() => void>>();

/** Settles once a page of `doc` has been drawn or has failed (`firstDrawn`), at the latest after `ms`. */
export function whenFirstDrawn(doc: object, ms: number): Promise<void> {
  return new Promise<void>((resolve) => {
    let calls = waiting.get(doc);
    if (!calls) waiting.set(doc, (calls = new Set()));
    const set = calls;
    const done = () => {
      clearTimeout(timer);
      set.delete(done);
      if (set.size === 0 && waiting.get(doc) === set) waiting.delete(doc);
      resolve();
    };
    const timer = setTimeout(done, ms);
    set.add(done);
  });
}

/** A page of `doc` was drawn or failed, or it will not be drawn now: whatever waited for that goes on. */
export function firstDrawn(doc: object): void {
  const calls = waiting.get(doc);
  if (!calls) return;
  waiting.delete(doc);
  for (const done of Array.from(calls)) done();
}
