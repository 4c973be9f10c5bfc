// One operation at a time on a tool screen: a synchronous guard, the host's busy flag and the
// screen's own working flag, taken together and given back together.

import { useRef, useState } from 'react';
import type { ToolScreenProps } from '../../foundation/toolScreen';

export interface WorkGuard {
  /** True while the screen's operation runs (for rendering). */
  working: boolean;
  /** The same, read synchronously. */
  workingRef: { readonly current: boolean };
  /** Starts an operation: false, and nothing starts, while this screen or the host is busy. */
  begin(): boolean;
  /** Ends the operation, whatever its outcome. */
  end(): void;
}

export function useWorkGuard(propsRef: { readonly current: Pick<ToolScreenProps, 'beginWork' | 'endWork'> }, onEnd?: () => void): WorkGuard {
  const [working, setWorking] = useState(false);
  const workingRef = useRef(false);
  const onEndRef = useRef(onEnd);
  onEndRef.current = onEnd;
  const begin = () => {
    if (workingRef.current || !propsRef.current.beginWork()) return false;
    workingRef.current = true;
    setWorking(true);
    return true;
  };
  const end = () => {
    workingRef.current = false;
    setWorking(false);
    onEndRef.current?.();
    propsRef.current.endWork();
  };
  return { working, workingRef, begin, end };
}
