// The window's operation lock and busy flag as React state: the flag re-renders the window, the
// lock itself is tested and taken synchronously.

import { useMemo, useState } from 'react';
import { createOperationLock, type OperationLock } from '../foundation/operationLock';

export function useOperationLock(): { busy: boolean; lock: OperationLock } {
  const [busy, setBusy] = useState(false);
  const lock = useMemo(() => createOperationLock(setBusy), []);
  return { busy, lock };
}
