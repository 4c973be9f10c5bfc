// How a tool screen shows a failure: the text of a back-end failure as it came, the message of a
// page error without the "Error: " its text form would carry.

import { errorText } from '../../foundation/bridge';

export function toolErrorText(reason: unknown): string {
  return errorText(reason).replace(/^Error: /, '');
}
