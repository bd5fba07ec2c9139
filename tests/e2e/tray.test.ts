import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  type Desktop,
  type RunningProgram,
  startDesktop,
  startProgram,
  waitFor,
} from "./support/desktop";
import { seedStores } from "./support/seed";
import { choose, iconProperty, menu, secondaryClick, trayOwner } from "./support/tray";
import { focusedWindow, pressKeys, shownOverlay } from "./support/x11";

describe("the tray icon and the program's end", () => {
  let desktop: Desktop;
  let program: RunningProgram;
  let owner: string;

  /** Chooses "Show / Hide" and waits until the overlay is shown and focused. */
  const showFromTray = async () => {
    await choose(desktop, owner, "Show / Hide");
    const id = await waitFor(() => shownOverlay(desktop), 10_000, "the overlay");
    await waitFor(
      async () => ((await focusedWindow(desktop)) === id ? true : undefined),
      5_000,
      "focus",
    );
  };

  const start = async () => {
    program = startProgram(desktop);
    owner = await waitFor(() => trayOwner(desktop, program.child.pid!), 15_000, "the tray icon");
  };

  beforeAll(async () => {
    desktop = await startDesktop({ windowManager: true });
    seedStores(desktop);
  });
  afterEach(async () => program?.stop());
  afterAll(async () => desktop?.stop());

  it("offers its three items in order, with its title and its own image", async () => {
    await start();
    expect((await menu(desktop, owner)).map((item) => item.label)).toEqual([
      "Show / Hide",
      "Check for Updates",
      "Quit",
    ]);
    expect(await iconProperty(desktop, owner, "Title")).toBe(
      "Kestro \u2013 toggle with your shortcut",
    );
    const folder = await iconProperty(desktop, owner, "IconThemePath");
    expect(existsSync(join(folder, `${await iconProperty(desktop, owner, "IconName")}.png`))).toBe(
      true,
    );
  });

  it('toggles from "Show / Hide" and the icon\'s click; updates leave the overlay hidden', async () => {
    await start();
    await choose(desktop, owner, "Check for Updates");
    await new Promise((done) => setTimeout(done, 300));
    expect(await shownOverlay(desktop)).toBeUndefined();

    await showFromTray();
    // The page may still be starting and not yet listen for the host's request to hide; a
    // repeated click while it is hiding changes nothing.
    await waitFor(
      async () => {
        if (!(await shownOverlay(desktop))) return true;
        await secondaryClick(desktop, owner);
        await new Promise((done) => setTimeout(done, 700));
        return undefined;
      },
      15_000,
      "the hide",
    );
  });

  it('ends with code 0 on "Quit", whether the overlay is shown or not', async () => {
    for (const shown of [false, true]) {
      await start();
      if (shown) {
        await choose(desktop, owner, "Show / Hide");
        await waitFor(() => shownOverlay(desktop), 10_000, "the overlay");
      }
      await choose(desktop, owner, "Quit");
      expect(await program.exited).toBe(0);
      expect(await trayOwner(desktop, program.child.pid!)).toBeUndefined();
    }
  });

  it("ends with code 0 on a terminate signal, as at logout", async () => {
    await start();
    program.child.kill("SIGTERM");
    expect(await program.exited).toBe(0);
  });

  it("ends with code 0 when the focused overlay is closed with Alt+F4", async () => {
    await start();
    await showFromTray();
    await pressKeys(desktop, "alt+F4");
    expect(await program.exited).toBe(0);
  });
});
