// The board's undo and redo keys. Inside a text field they are the field's own.

const notTextInputs = new Set(["checkbox", "radio", "range", "button", "submit", "reset", "color"]);

function isTextField(target: EventTarget | null): boolean {
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return !notTextInputs.has(target.type);
  return target instanceof HTMLElement && target.isContentEditable;
}

/** Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. */
export function historyKeyAction(event: KeyboardEvent): "undo" | "redo" | null {
  if (!event.ctrlKey || event.altKey || event.metaKey || isTextField(event.target)) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y" && !event.shiftKey) return "redo";
  return null;
}
