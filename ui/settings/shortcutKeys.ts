// Turns a key press into an accelerator text ("CommandOrControl+Shift+K").

const modifierKeys = new Set(["Control", "Meta", "Alt", "Shift"]);

/** Keys that may stand alone: no typing uses them. */
const functionKey = /^F([1-9]|1[0-9]|2[0-4])$/;

/** Why a plain key is refused, as the recorder's row says it. */
export const needsModifierText = "Add Ctrl, Alt, Shift or Super";

/** The key press as the event reports it; a subset of `KeyboardEvent`. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** What a key press does to a recording. */
export type Recorded =
  /** Only modifiers are held: recording goes on. */
  | { kind: "pending" }
  /** Escape alone: the recording ends and the old shortcut stays. */
  | { kind: "cancel" }
  /** A key that would take plain typing away from every program. */
  | { kind: "refused" }
  | { kind: "accelerator"; accelerator: string };

/**
 * What a key press records. Modifiers come in one fixed order; a single character is taken in
 * upper case, the space bar as "Space".
 */
export function recordedOf(press: KeyPress): Recorded {
  if (modifierKeys.has(press.key)) return { kind: "pending" };
  const parts: string[] = [];
  if (press.ctrlKey || press.metaKey) parts.push("CommandOrControl");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (parts.length === 0) {
    if (press.key === "Escape") return { kind: "cancel" };
    if (!functionKey.test(press.key)) return { kind: "refused" };
  }
  const key = press.key === " " ? "Space" : press.key;
  parts.push(key.length === 1 ? key.toUpperCase() : key);
  return { kind: "accelerator", accelerator: parts.join("+") };
}
