// Keyboard shortcuts of the main window.
//
// The desktop shell forwards Ctrl+Tab, P, S, O, W, F, G and 0 into the page as synthetic key-down
// events on window. Where the real key press reaches the page as well, the two describe one press:
// a synthetic event and a real one for the same key and Shift state, arriving close together, are
// paired and only the first of the pair acts. Presses of one kind alone (auto-repeat included) are
// never paired with each other, so each acts.

export type ShortcutAction =
  | 'save'
  | 'saveAs'
  | 'print'
  | 'open'
  | 'close'
  | 'search'
  | 'fitPage'
  | 'nextTab'
  | 'previousTab'
  | 'goToPage';

export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
  isTrusted: boolean;
}

/** The action of a key press with Ctrl (or meta), if any. Ctrl+Tab and Ctrl+G need Ctrl itself. */
export function shortcutFor(e: KeyLike): ShortcutAction | null {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const mod = e.ctrlKey || e.metaKey;
  if (!mod) return null;
  switch (key) {
    case 's':
      return e.shiftKey ? 'saveAs' : 'save';
    case 'p':
      return 'print';
    case 'o':
      return 'open';
    case 'w':
      return 'close';
    case 'f':
      return 'search';
    case '0':
      return 'fitPage';
    case 'Tab':
      return e.ctrlKey ? (e.shiftKey ? 'previousTab' : 'nextTab') : null;
    case 'g':
      return e.ctrlKey ? 'goToPage' : null;
    default:
      return null;
  }
}

/** Keys that the tool host takes while it is shown. */
export function isToolHostKey(e: KeyLike): boolean {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  return (e.ctrlKey || e.metaKey) && ['s', 'o', 'w', 'p', 'f', 'g', '0', 'Tab'].includes(key);
}

const EDITING_KEYS = new Set(['a', 'c', 'v', 'x', 'z', 'y', 'insert', 'backspace', 'delete', 'arrowleft', 'arrowright', 'arrowup', 'arrowdown', 'home', 'end']);
const EDITING_CODES = new Set(['KeyA', 'KeyC', 'KeyV', 'KeyX', 'KeyZ', 'KeyY']);

/** Editing keys that stay usable in fields while a dialog is open. */
export function isEditingKey(e: KeyLike): boolean {
  return EDITING_KEYS.has(e.key.toLowerCase()) || (e.code !== undefined && EDITING_CODES.has(e.code));
}

/** How long a forwarded press and its real twin may lie apart. */
export const PAIR_WINDOW_MS = 400;

interface Seen {
  signature: string;
  trusted: boolean;
  at: number;
}

/** Pairs forwarded and real key-downs of one press, so that the press acts once. */
export class KeyPairing {
  private unpaired: Seen[] = [];

  /** True when this event is the second half of a press that has already acted. */
  isTwin(e: KeyLike, now: number): boolean {
    this.unpaired = this.unpaired.filter((s) => now - s.at <= PAIR_WINDOW_MS);
    const signature = `${e.key.length === 1 ? e.key.toLowerCase() : e.key}|${e.shiftKey}`;
    const at = this.unpaired.findIndex((s) => s.signature === signature && s.trusted !== e.isTrusted);
    if (at >= 0) {
      this.unpaired.splice(at, 1);
      return true;
    }
    this.unpaired.push({ signature, trusted: e.isTrusted, at: now });
    return false;
  }
}
