import { type ChildProcess } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  type Desktop,
  type RunningProgram,
  startDesktop,
  startProgram,
  stopProcess,
  waitFor,
  waitUntil,
} from "./support/desktop";
import { seedStores } from "./support/seed";
import {
  callIcon,
  choose,
  click,
  embeddedIcon,
  iconProperty,
  iconText,
  menu,
  openMenu,
  startEmbeddingTray,
  startWatcher,
  trayOwner,
  type Watcher,
} from "./support/tray";
import { focusedWindow, pressKeys, shownOverlay } from "./support/x11";

const tooltip = "Kestro \u2013 toggle with your shortcut";

/** Waits until the overlay is shown and focused. */
async function overlayShown(desktop: Desktop): Promise<void> {
  const id = await waitFor(() => shownOverlay(desktop), 10_000, "the overlay");
  await waitUntil(async () => (await focusedWindow(desktop)) === id, 5_000, "focus");
}

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe("the tray icon on a desktop with a StatusNotifierWatcher, and the program's end", () => {
  let desktop: Desktop;
  let watcher: Watcher;
  let program: RunningProgram;
  let owner: string;

  const start = async () => {
    program = startProgram(desktop);
    owner = await waitFor(() => trayOwner(desktop, program.child.pid!), 15_000, "the tray icon");
  };

  /** Repeats `act` until the overlay is hidden: the page may still be starting and not yet
   * listen for the host's request to hide; a repeat while it is hiding changes nothing. */
  const hideBy = (act: () => Promise<void>) =>
    waitFor(
      async () => {
        if (!(await shownOverlay(desktop))) return true;
        await act();
        await pause(700);
        return undefined;
      },
      15_000,
      "the hide",
    );

  beforeAll(async () => {
    desktop = await startDesktop({ windowManager: true });
    seedStores(desktop);
    watcher = await startWatcher(desktop);
  });
  afterEach(async () => program?.stop());
  afterAll(async () => {
    await watcher?.stop();
    await desktop?.stop();
  });

  it("offers its three items in order, with its tooltip, its own image and no menu-only click", async () => {
    await start();
    expect((await menu(desktop, owner)).map((item) => item.label)).toEqual([
      "Show / Hide",
      "Check for Updates",
      "Quit",
    ]);
    expect(await iconText(desktop, owner, "Title")).toBe(tooltip);
    expect(await iconProperty(desktop, owner, "ToolTip")).toBe(
      `('kestro', @a(iiay) [], '${tooltip}', '')`,
    );
    expect(await iconProperty(desktop, owner, "ItemIsMenu")).toBe("false");
    expect(await iconProperty(desktop, owner, "Menu")).toBe("objectpath '/MenuBar'");
    expect(await iconText(desktop, owner, "Status")).toBe("Active");
    const folder = await iconText(desktop, owner, "IconThemePath");
    expect(existsSync(join(folder, `${await iconText(desktop, owner, "IconName")}.png`))).toBe(
      true,
    );
    // The same image as pixels, for hosts that don't read files, in each size panels draw it at,
    // four bytes a pixel.
    const pixmap = await iconProperty(desktop, owner, "IconPixmap");
    const sizes = [...pixmap.matchAll(/\((\d+), (\d+), \[(?:byte )?0x/g)].map(
      ([, w, h]) => `${w}x${h}`,
    );
    expect(sizes).toEqual(["16x16", "22x22", "24x24", "32x32", "48x48", "128x128"]);
    expect(pixmap.match(/0x[0-9a-f]{2}/g)?.length).toBe(
      [16, 22, 24, 32, 48, 128].reduce((sum, size) => sum + size * size * 4, 0),
    );
  });

  it("names the icon installed in the desktop's theme, so the panel picks its size", async () => {
    const folder = join(desktop.dataDir, "..", "icons", "hicolor", "48x48", "apps");
    mkdirSync(folder, { recursive: true });
    copyFileSync(resolve("icons/48x48.png"), join(folder, "com.kestro.app.png"));
    try {
      await start();
      expect(await iconText(desktop, owner, "IconName")).toBe("com.kestro.app");
    } finally {
      rmSync(join(desktop.dataDir, "..", "icons"), { recursive: true });
    }
  });

  it("registers with the desktop's watcher, and again with one that starts later", async () => {
    await start();
    const service = `org.kde.StatusNotifierItem-${program.child.pid}-1`;
    await waitUntil(
      () => watcher.registered().includes(`${owner} ${service}`),
      5_000,
      "the registration",
    );
    expect(await iconText(desktop, service, "Title")).toBe(tooltip);

    // The panel restarts: meanwhile the program keeps running on its fallback icon.
    await watcher.stop();
    await waitUntil(
      () => program.output().includes("falls back to an embedded"),
      5_000,
      "the fallback",
    );
    watcher = await startWatcher(desktop);
    await waitUntil(
      () => watcher.registered().includes(`${owner} ${service}`),
      5_000,
      "the second registration",
    );
    expect(program.child.exitCode).toBeNull();
  });

  it.each([
    ["the icon's click", (d: Desktop, o: string) => callIcon(d, o, "Activate")],
    ['"Show / Hide"', (d: Desktop, o: string) => choose(d, o, "Show / Hide")],
  ])("shows and hides the overlay with %s", async (_, act) => {
    await start();
    await act(desktop, owner);
    await overlayShown(desktop);
    await hideBy(() => act(desktop, owner));
  });

  it("leaves the overlay hidden on an update check, a middle click, the wheel and a menu request", async () => {
    await start();
    await choose(desktop, owner, "Check for Updates");
    await callIcon(desktop, owner, "SecondaryActivate");
    await callIcon(desktop, owner, "Scroll");
    // A desktop that can't show the menu itself asks the program to.
    await callIcon(desktop, owner, "ContextMenu");
    await waitFor(() => openMenu(desktop, program.child.pid!), 5_000, "the menu");
    await pressKeys(desktop, "Escape");
    await waitFor(
      async () => ((await openMenu(desktop, program.child.pid!)) ? undefined : true),
      5_000,
      "the menu to close",
    );
    await pause(300);
    expect(await shownOverlay(desktop)).toBeUndefined();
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
    await choose(desktop, owner, "Show / Hide");
    await overlayShown(desktop);
    await pressKeys(desktop, "alt+F4");
    expect(await program.exited).toBe(0);
  });
});

describe("the tray icon on a desktop with only an embedding tray", () => {
  let desktop: Desktop;
  let tray: ChildProcess;
  let program: RunningProgram;

  const start = async () => {
    program = startProgram(desktop);
    return waitFor(() => embeddedIcon(desktop), 15_000, "the embedded icon");
  };

  beforeAll(async () => {
    desktop = await startDesktop({ windowManager: true });
    seedStores(desktop);
    tray = startEmbeddingTray(desktop);
  });
  afterEach(async () => program?.stop());
  afterAll(async () => {
    if (tray) await stopProcess(tray);
    await desktop?.stop();
  });

  it("opens the menu on a right click and shows the overlay on a left click", async () => {
    const icon = await start();
    expect(program.output()).toContain("falls back to an embedded (XEmbed) icon");

    await click(desktop, icon, 3);
    await waitFor(() => openMenu(desktop, program.child.pid!), 5_000, "the menu");
    await pressKeys(desktop, "Escape");
    await pause(300);
    expect(await openMenu(desktop, program.child.pid!)).toBeUndefined();
    expect(await shownOverlay(desktop)).toBeUndefined();

    await click(desktop, icon, 1);
    await overlayShown(desktop);
  });

  it('ends with code 0 on "Quit" chosen in the menu', async () => {
    const icon = await start();
    await click(desktop, icon, 3);
    await waitFor(() => openMenu(desktop, program.child.pid!), 5_000, "the menu");
    await pressKeys(desktop, "Up");
    await pressKeys(desktop, "Return");
    expect(await program.exited).toBe(0);
  });

  it("keeps one icon: the embedded one goes while a watcher shows the item", async () => {
    await start();
    const watcher = await startWatcher(desktop);
    try {
      await waitFor(
        async () => ((await embeddedIcon(desktop)) ? undefined : true),
        5_000,
        "the embedded icon to go",
      );
      expect(watcher.registered()).toHaveLength(1);
    } finally {
      await watcher.stop();
    }
    await waitFor(() => embeddedIcon(desktop), 5_000, "the embedded icon to come back");
  });
});
