import { beforeAll, describe, expect, it } from "vitest";
import { type Desktop, run, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { seedStores } from "./support/seed";
import { endedAfterAllTests, openPageSession, type PageSession } from "./support/webdriver";
import { geometry, pressKeys, shownOverlay } from "./support/x11";

describe("monitors, placement and the shortcut change", () => {
  let desktop: Desktop;
  let page: PageSession;

  const ok = async (command: string, args: Record<string, unknown> = {}) => {
    const result = await page.invoke(command, args);
    if (!result.ok) throw new Error(`${command}: ${result.error}`);
    return result.value;
  };
  const shownAt = async () => {
    const id = await waitFor(() => shownOverlay(desktop), 5_000, "the overlay");
    return geometry(desktop, id);
  };

  const ended = endedAfterAllTests();

  beforeAll(async () => {
    desktop = ended.desktop(await startDesktop({ windowManager: true, screen: "2560x900x24" }));
    // Two monitors side by side on the one screen, there before the program starts.
    await run(desktop, "xrandr", ["--setmonitor", "LEFT-1", "1280/339x900/238+0+0", "screen"]);
    await run(desktop, "xrandr", ["--setmonitor", "RIGHT-2", "1280/339x900/238+1280+0", "none"]);
    seedStores(desktop);
    page = ended.page(await openPageSession(desktop));
  });

  it("lists the monitors by the names the windowing system gives, in its order", async () => {
    expect(await ok("cmd_get_monitors")).toEqual([
      { name: "LEFT-1", width: 1280, height: 900 },
      { name: "RIGHT-2", width: 1280, height: 900 },
    ]);
  });

  it("moves the hidden overlay without showing it; the next show is on that monitor", async () => {
    expect(await ok("cmd_set_preferred_monitor", { name: "RIGHT-2" })).toBeNull();
    await new Promise((done) => setTimeout(done, 300));
    expect(await shownOverlay(desktop)).toBeUndefined();
    await ok("cmd_show_window");
    await waitUntil(async () => (await shownAt()).x === 1280, 5_000, "the right monitor");
    expect(await shownAt()).toEqual({ x: 1280, y: 0, width: 1280, height: 900 });
  });

  it("stays where it is for an empty or unknown name, and moves when shown", async () => {
    for (const name of ["", "right-2", "HDMI-9"]) {
      expect(await ok("cmd_set_preferred_monitor", { name })).toBeNull();
    }
    expect(await shownAt()).toEqual({ x: 1280, y: 0, width: 1280, height: 900 });
    await ok("cmd_set_preferred_monitor", { name: "LEFT-1" });
    await waitUntil(async () => (await shownAt()).x === 0, 5_000, "the move");
    expect(await shownAt()).toEqual({ x: 0, y: 0, width: 1280, height: 900 });
    await ok("cmd_hide_window");
    await waitFor(async () => ((await shownOverlay(desktop)) ? undefined : true), 5_000, "hide");
  });

  it("keeps the old shortcut when the new one is refused, and uses a new one once it is taken", async () => {
    const refused = await page.invoke("change_shortcut", {
      newShortcut: "CommandOrControl+Banana",
    });
    expect(refused).toEqual({
      ok: false,
      error: '"CommandOrControl+Banana" is not a valid shortcut: unknown key "Banana"',
    });
    await pressKeys(desktop, "ctrl+shift+k");
    await waitFor(() => shownOverlay(desktop), 5_000, "the old shortcut still working");
    await ok("cmd_hide_window");
    await waitFor(async () => ((await shownOverlay(desktop)) ? undefined : true), 5_000, "hide");

    expect(await ok("change_shortcut", { newShortcut: "CommandOrControl+Alt+J" })).toBeNull();
    await pressKeys(desktop, "ctrl+shift+k");
    await pressKeys(desktop, "ctrl+alt+j");
    await waitFor(() => shownOverlay(desktop), 5_000, "the new shortcut working");
  });
});
