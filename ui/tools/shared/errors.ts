// How a tool screen shows a failure: the text of a back-end failure as it came, the message of a
// page error without the "Error: " its text form would carry, and a parser's or the script
// engine's own text as the damaged-file sentence.

import { documentFailureText } from '../../document/readFailure';

export function toolErrorText(reason: unknown): string {
  return documentFailureText(reason).replace(/^Error: /, '');
}
