import { describe, expect, it } from "vitest";
import { currentPlatform, formatShortcut } from "../../../ui/views/formatShortcut";

describe("formatShortcut", () => {
  it.each([
    ["CommandOrControl+Shift+K", "windows", "Ctrl+Shift+K"],
    ["CommandOrControl+Shift+K", "linux", "Ctrl+Shift+K"],
    ["CommandOrControl+Shift+K", "macos", "⌘+Shift+K"],
    ["CommandOrControl+NumpadEnter", "windows", "Ctrl+NumEnter"],
    ["Alt+NumpadEnter", "macos", "Alt+Enter"],
    ["Alt+Shift+F5", "windows", "Alt+Shift+F5"],
    ["CommandOrControl+Space", "linux", "Ctrl+Space"],
    ["CommandOrControl+ ", "linux", "Ctrl+Space"],
  ] as const)("%s on %s reads %s", (accelerator, platform, shown) => {
    expect(formatShortcut(accelerator, platform)).toBe(shown);
  });
});

describe("currentPlatform", () => {
  it.each([
    [false, "Mozilla/5.0 (X11; Linux x86_64)", "windows"],
    [true, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "linux"],
    [true, "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macos"],
    [true, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120", "windows"],
  ] as const)("host %s, agent %s → %s", (host, agent, platform) => {
    expect(currentPlatform(host, agent)).toBe(platform);
  });
});
