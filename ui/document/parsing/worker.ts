// The parse worker: runs one pdf-lib task at a time for the page (see runner.ts) and answers its
// result or its failure (name and message).

import { PARSE_TASKS, type ParseTaskName } from './tasks';

interface Request {
  id: number;
  task: ParseTaskName;
  bytes: Uint8Array;
  args: unknown[];
}

self.onmessage = async (event: MessageEvent<Request>) => {
  const { id, task, bytes, args } = event.data;
  try {
    const run = PARSE_TASKS[task] as (bytes: Uint8Array, ...rest: unknown[]) => Promise<unknown>;
    const value = await run(bytes, ...args);
    const transfer = value instanceof Uint8Array && value.buffer !== bytes.buffer ? [value.buffer] : [];
    (self as unknown as Worker).postMessage({ id, ok: true, value }, transfer);
  } catch (error) {
    const e = error as { name?: unknown; message?: unknown } | null;
    (self as unknown as Worker).postMessage({
      id,
      ok: false,
      name: typeof e?.name === 'string' ? e.name : 'Error',
      message: typeof e?.message === 'string' ? e.message : String(error),
    });
  }
};
