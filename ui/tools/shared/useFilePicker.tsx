// The input dialog of a tool screen outside the desktop shell: a hidden file field that the screen
// clicks in place of the native open dialog.

import { useRef, type ChangeEvent, type ReactElement } from 'react';

export interface FilePicker {
  /** Opens the browser's file chooser. */
  open(): void;
  /** The hidden field; render it once inside the screen. */
  input: ReactElement;
}

/** A hidden file field for PDFs (or the given types) that hands the chosen files to `onFiles`. */
export function useFilePicker(onFiles: (files: File[]) => void, { multiple = true, accept = '.pdf,application/pdf' } = {}): FilePicker {
  const ref = useRef<HTMLInputElement>(null);
  const latest = useRef(onFiles);
  latest.current = onFiles;
  const onChange = (e: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(e.target.files ?? []);
    e.target.value = '';
    if (files.length > 0) latest.current(files);
  };
  return {
    open: () => ref.current?.click(),
    input: <input ref={ref} type="file" accept={accept} multiple={multiple} hidden onChange={onChange} />,
  };
}
