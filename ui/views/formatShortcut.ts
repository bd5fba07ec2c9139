// Accelerator texts as the user reads them on the current platform.

export type Platform = "windows" | "macos" | "linux";

/**
 * Windows unless the page runs inside the host on another system: a plain page (a browser, a
 * test) shows the texts of the home platform.
 */
export function currentPlatform(hostAvailable: boolean, userAgent: string): Platform {
  if (!hostAvailable) return "windows";
  const agent = userAgent.toLowerCase();
  if (agent.includes("mac")) return "macos";
  if (agent.includes("linux")) return "linux";
  return "windows";
}

/** "CommandOrControl+Shift+K" → "Ctrl+Shift+K" ("⌘+Shift+K" on macOS); the rest stays as stored. */
export function formatShortcut(accelerator: string, platform: Platform): string {
  const mac = platform === "macos";
  return (
    accelerator
      .replace("CommandOrControl", mac ? "⌘" : "Ctrl")
      .replace("NumpadEnter", mac ? "Enter" : "NumEnter")
      // Stored by earlier versions as the character itself.
      .replace(/\+ $/, "+Space")
  );
}
