// Turns a key press into an accelerator text ("CommandOrControl+Shift+K").

const modifierKeys = new Set(["Control", "Meta", "Alt", "Shift"]);

/** The key press as the event reports it; a subset of `KeyboardEvent`. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/**
 * The accelerator a key press stands for, or null while only modifiers are held (recording goes
 * on). Modifiers come in one fixed order; a single character is taken in upper case.
 */
export function acceleratorOf(press: KeyPress): string | null {
  if (modifierKeys.has(press.key)) return null;
  const parts: string[] = [];
  if (press.ctrlKey || press.metaKey) parts.push("CommandOrControl");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  parts.push(press.key.length === 1 ? press.key.toUpperCase() : press.key);
  return parts.join("+");
}
