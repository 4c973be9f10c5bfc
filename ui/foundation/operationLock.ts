// The main window's single operation lock and its busy flag. One document operation runs at a
// time: an operation takes the lock and the busy flag in the same synchronous step, before it
// waits for anything, so two operations started by one event cannot both run. Some operations
// (page extraction and deletion, undo and redo) hold only the busy flag. The flag shown to the
// user is set while either is held and disables the controls that start operations.

export interface OperationLock {
  /** Takes the lock and the busy flag when neither is held; false (and nothing taken) otherwise. */
  take(): boolean;
  /** Releases both. */
  release(): void;
  /** Takes the busy flag alone when it is clear; the lock is not tested. */
  takeBusy(): boolean;
  /** Releases the busy flag alone. */
  releaseBusy(): void;
  /** True while the lock or the busy flag is held. */
  held(): boolean;
  /** True while the lock is held. */
  locked(): boolean;
  /** True while the busy flag is held. */
  busy(): boolean;
}

/** A lock that reports the shown busy state (lock or busy flag held) after every change. */
export function createOperationLock(onChange: (shownBusy: boolean) => void): OperationLock {
  let lock = false;
  let busy = false;
  const changed = () => onChange(lock || busy);
  return {
    take() {
      if (lock || busy) return false;
      lock = true;
      busy = true;
      changed();
      return true;
    },
    release() {
      lock = false;
      busy = false;
      changed();
    },
    takeBusy() {
      if (busy) return false;
      busy = true;
      changed();
      return true;
    },
    releaseBusy() {
      busy = false;
      changed();
    },
    held: () => lock || busy,
    locked: () => lock,
    busy: () => busy,
  };
}
