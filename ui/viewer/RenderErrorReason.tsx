// The reason a page's error box shows under its title: the damaged-file sentence is the program's
// own and is translated with the rest of the box; any other failure text is shown as it came.

import type { ReactElement } from 'react';
import { DAMAGED_PDF } from '../document/damagedPdf';

/** The reason's element, for the box's tree that is translated as a whole. */
export function renderErrorReason(text: string): ReactElement {
  if (text === DAMAGED_PDF) return <small title={text}>{text}</small>;
  return (
    <small data-no-translate title={text}>
      {text}
    </small>
  );
}
