// Turns a key press into an accelerator text ("CommandOrControl+Shift+K").

import type { Platform } from "../views/formatShortcut";

const modifierKeys = new Set([
  "Control",
  "Meta",
  "OS",
  "Super",
  "Hyper",
  "Alt",
  "AltGraph",
  "Shift",
]);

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
  /** The physical key ("KeyE"), for characters a layout's AltGr level produces. */
  code?: string;
  getModifierState?: (key: string) => boolean;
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
 * upper case, the space bar as "Space". On Linux, Super is a modifier of its own; elsewhere it
 * stands for Command or Control.
 */
export function recordedOf(press: KeyPress, platform: Platform): Recorded {
  if (modifierKeys.has(press.key)) return { kind: "pending" };
  const superOfItsOwn = platform === "linux";
  const parts: string[] = [];
  if (press.ctrlKey || (press.metaKey && !superOfItsOwn)) parts.push("CommandOrControl");
  if (press.metaKey && superOfItsOwn) parts.push("Super");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (parts.length === 0) {
    if (press.key === "Escape") return { kind: "cancel" };
    if (!functionKey.test(press.key)) return { kind: "refused" };
  }
  const key = press.key === " " ? "Space" : (altGraphKey(press) ?? press.key);
  parts.push(key.length === 1 ? key.toUpperCase() : key);
  return { kind: "accelerator", accelerator: parts.join("+") };
}

/** The letter or digit on the key, where AltGr made it type another character ("€" on E). */
function altGraphKey(press: KeyPress): string | null {
  if (!press.getModifierState?.("AltGraph")) return null;
  return /^(?:Key|Digit)([A-Z0-9])$/.exec(press.code ?? "")?.[1] ?? null;
}
