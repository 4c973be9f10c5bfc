// The main window's document joins a screen's list when the screen becomes active with an open
// token it has not handled yet, unless the list already holds that very document.

import { useEffect, useRef } from 'react';
import type { ToolSource } from '../../foundation/documentTypes';
import type { ToolScreenProps } from '../../foundation/toolScreen';

export function useSourceJoin(
  props: Pick<ToolScreenProps, 'active' | 'busy' | 'openToken' | 'source'>,
  workingRef: { readonly current: boolean },
  enabled: boolean,
  holds: (source: ToolSource) => boolean,
  join: (source: ToolSource) => void,
): void {
  const handledToken = useRef(0);
  useEffect(() => {
    if (!enabled || !props.active || props.busy || workingRef.current || props.openToken === handledToken.current) return;
    handledToken.current = props.openToken;
    const source = props.source;
    if (!source || holds(source)) return;
    join(source);
  });
}
