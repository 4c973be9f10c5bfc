// Home and End in the viewer go to the document's first and last page. Left to the browser they
// would scroll to the ends of the page list as it stands at that moment, which in a long document
// still being laid out is somewhere in its middle; as a navigation they land on the page itself.

import { useEffect, useRef } from 'react';

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  defaultPrevented: boolean;
  target: EventTarget | null;
}

/** Elements in which Home and End move within the element: fields, lists, menus, dialogs. */
export const OWN_KEYS = 'input, textarea, select, [contenteditable=""], [contenteditable="true"], [role="menu"], [role="menubar"], [role="listbox"], [role="dialog"], .modal-backdrop';

/** The page Home or End goes to (1 or `count`), or null when the key is not the viewer's. */
export function endKeyTarget(e: KeyLike, count: number, dialogOpen: boolean): number | null {
  if (e.key !== 'Home' && e.key !== 'End') return null;
  if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || e.defaultPrevented || dialogOpen || count < 1) return null;
  const target = e.target as Element | null;
  if (target && typeof target.closest === 'function' && target.closest(OWN_KEYS)) return null;
  return e.key === 'Home' ? 1 : count;
}

/** Listens for Home and End on the window while the viewer shows a document of `count` pages. */
export function useDocumentEndKeys(count: number, goPage: (page: number) => void): void {
  const goRef = useRef(goPage);
  goRef.current = goPage;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const page = endKeyTarget(e, count, document.querySelector('.modal-backdrop') !== null);
      if (page === null) return;
      e.preventDefault();
      goRef.current(page);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [count]);
}
