import { describe, expect, it } from "vitest";
import { recordedOf, type KeyPress } from "../../../ui/settings/shortcutKeys";
import type { Platform } from "../../../ui/views/formatShortcut";

const press = (key: string, held: Partial<KeyPress> = {}, altGraph = false): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  getModifierState: (name) => altGraph && name === "AltGraph",
  ...held,
});

describe("recordedOf", () => {
  it.each<{ case: string; platform: Platform; press: KeyPress; records: string }>([
    {
      case: "Super on Linux",
      platform: "linux",
      press: press("x", { metaKey: true }),
      records: "Super+X",
    },
    {
      case: "Ctrl and Super on Linux",
      platform: "linux",
      press: press("x", { ctrlKey: true, metaKey: true, shiftKey: true }),
      records: "CommandOrControl+Super+Shift+X",
    },
    {
      case: "Command on macOS",
      platform: "macos",
      press: press("x", { metaKey: true }),
      records: "CommandOrControl+X",
    },
    {
      case: "an AltGr character, by its key",
      platform: "linux",
      press: { ...press("€", { ctrlKey: true }, true), code: "KeyE" },
      records: "CommandOrControl+E",
    },
    {
      case: "an AltGr digit level, by its key",
      platform: "linux",
      press: { ...press("}", { altKey: true }, true), code: "Digit0" },
      records: "Alt+0",
    },
    {
      case: "a character typed without AltGr, as typed",
      platform: "linux",
      press: { ...press("é", { altKey: true }), code: "Digit2" },
      records: "Alt+É",
    },
  ])("$case records $records", ({ platform, press: given, records }) => {
    expect(recordedOf(given, platform)).toEqual({ kind: "accelerator", accelerator: records });
  });

  it.each(["AltGraph", "Meta", "OS", "Super", "Shift", "Control", "Alt"])(
    "%s alone is a modifier still held: recording goes on",
    (key) => {
      expect(recordedOf(press(key), "linux")).toEqual({ kind: "pending" });
    },
  );

  it("an AltGr character with no other modifier is refused", () => {
    expect(recordedOf({ ...press("€", {}, true), code: "KeyE" }, "linux")).toEqual({
      kind: "refused",
    });
  });
});
