// One intersection observer per scroll root and margin, shared by every stage in it.

type Callback = (visible: boolean) => void;

interface Shared {
  observer: IntersectionObserver;
  callbacks: Map<Element, Callback>;
}

const observers = new WeakMap<Element, Map<string, Shared>>();

/** Calls back whenever the element enters or leaves the root's area grown by the margin. */
export function observeVisibility(root: Element | null, margin: string, element: Element, callback: Callback): () => void {
  if (typeof IntersectionObserver === 'undefined' || !root) {
    callback(true);
    return () => {};
  }
  let byMargin = observers.get(root);
  if (!byMargin) observers.set(root, (byMargin = new Map()));
  let shared = byMargin.get(margin);
  if (!shared) {
    const callbacks = new Map<Element, Callback>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) callbacks.get(entry.target)?.(entry.isIntersecting);
      },
      { root, rootMargin: margin, threshold: 0 },
    );
    shared = { observer, callbacks };
    byMargin.set(margin, shared);
  }
  const s = shared;
  s.callbacks.set(element, callback);
  s.observer.observe(element);
  return () => {
    s.observer.unobserve(element);
    s.callbacks.delete(element);
  };
}
