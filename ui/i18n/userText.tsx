// Marks for the user's own texts (file names, paths, subjects, names), which are never translated.

import type { ReactElement } from 'react';

/** A span holding a text of the user's, left alone by the translation. */
export function userText(text: string, className?: string, title?: string): ReactElement {
  return (
    <span className={className} data-no-translate translate="no" title={title}>
      {text}
    </span>
  );
}

/** Properties that show a text of the user's as an element's tooltip without translating it. */
export function rawTitle(text: string): { title: string; 'data-raw-title': true } {
  return { title: text, 'data-raw-title': true };
}
