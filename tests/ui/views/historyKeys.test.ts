import { describe, expect, it } from "vitest";
import { historyKeyAction } from "../../../ui/views/historyKeys";

function pressOn(target: HTMLElement, key: string, mods: KeyboardEventInit = {}) {
  document.body.append(target);
  let action: ReturnType<typeof historyKeyAction> = null;
  target.addEventListener("keydown", (event) => (action = historyKeyAction(event)));
  target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, ...mods }));
  target.remove();
  return action;
}

const input = (type: string) => Object.assign(document.createElement("input"), { type });

describe("undo and redo keys", () => {
  it.each<[string, () => HTMLElement, string, KeyboardEventInit, string | null]>([
    ["Ctrl+Z on a card", () => document.createElement("div"), "z", { ctrlKey: true }, "undo"],
    [
      "Ctrl+Shift+Z",
      () => document.createElement("div"),
      "Z",
      { ctrlKey: true, shiftKey: true },
      "redo",
    ],
    ["Ctrl+Y", () => document.createElement("div"), "y", { ctrlKey: true }, "redo"],
    ["Z alone", () => document.createElement("div"), "z", {}, null],
    ["Ctrl+Alt+Z", () => document.createElement("div"), "z", { ctrlKey: true, altKey: true }, null],
    [
      "Ctrl+Z in a card's editor",
      () => document.createElement("textarea"),
      "z",
      { ctrlKey: true },
      null,
    ],
    ["Ctrl+Z in a title field", () => input("text"), "z", { ctrlKey: true }, null],
    ["Ctrl+Y in a title field", () => input("text"), "y", { ctrlKey: true }, null],
    ["Ctrl+Z on a checkbox", () => input("checkbox"), "z", { ctrlKey: true }, "undo"],
  ])("%s", (_name, target, key, mods, expected) => {
    expect(pressOn(target(), key, mods)).toBe(expected);
  });
});
