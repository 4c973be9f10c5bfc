// A ref that always holds the latest value given, for listeners registered once that must reach
// the current render's operations.

import { useRef, type MutableRefObject } from 'react';

export function useLatest<T>(value: T): MutableRefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
