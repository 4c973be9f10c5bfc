// The handle a tool screen gives the tools host (Ctrl+S, Ctrl+O, paths and files): each call
// reaches the screen's handlers of its latest render.

import { useImperativeHandle, useRef, type ForwardedRef } from 'react';
import type { ToolScreenApi } from '../../foundation/toolScreen';

export function useToolScreenHandle(ref: ForwardedRef<ToolScreenApi>, handlers: Required<ToolScreenApi>): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useImperativeHandle(
    ref,
    () => ({
      save: () => latest.current.save(),
      pick: () => latest.current.pick(),
      paths: (list: string[]) => latest.current.paths(list),
      files: (list: File[]) => latest.current.files(list),
    }),
    [],
  );
}
