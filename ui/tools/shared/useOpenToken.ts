// A screen takes the main window's hand-over once each time it becomes active with an open token it
// has not handled yet.

import { useEffect, useRef } from 'react';
import type { ToolScreenProps } from '../../foundation/toolScreen';

export function useOpenToken(props: Pick<ToolScreenProps, 'active' | 'openToken'>, take: () => void): void {
  const handledToken = useRef(0);
  const takeRef = useRef(take);
  takeRef.current = take;
  useEffect(() => {
    if (!props.active || props.openToken === handledToken.current) return;
    handledToken.current = props.openToken;
    takeRef.current();
  }, [props.active, props.openToken]);
}
