import { spawn } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type Desktop,
  run,
  startDesktop,
  stopProcess,
  waitFor,
  waitUntil,
} from "./support/desktop";
import { childrenOf, cpuShare, programPid } from "./support/procs";
import { startPulses } from "./support/busyPage";
import { seedStores } from "./support/seed";
import { choose, trayOwner } from "./support/tray";
import { openPageSession, type PageSession, pageHas } from "./support/webdriver";
import {
  focusedWindow,
  geometry,
  pressKeys,
  shownOverlay,
  startWitness,
  windowState,
} from "./support/x11";

const shortcut = "ctrl+shift+k";
const maximized = ["_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"];

interface Session {
  desktop: Desktop;
  page: PageSession;
}

/** Starts the program with its stores seeded, and waits until its page listens to the host. */
async function start(settings: Record<string, unknown>): Promise<Session> {
  const desktop = await startDesktop({ windowManager: true, screen: "1600x900x24" });
  seedStores(desktop, settings);
  const page = await openPageSession(desktop);
  await waitUntil(async () => (await shellShown(page)) === false, 10_000, "the overlay root");
  return { desktop, page };
}

/** Whether the page shows its shell; undefined before the overlay root is there. */
async function shellShown(page: PageSession): Promise<boolean | undefined> {
  const classes = await page.execute<string | null>(
    "return document.querySelector('.shell')?.className ?? null",
  );
  return classes === null ? undefined : classes.split(" ").includes("visible");
}

async function waitForFocus(desktop: Desktop, id: string, what: string) {
  await waitUntil(async () => (await focusedWindow(desktop)) === id, 5_000, what);
}

async function waitForHidden(desktop: Desktop) {
  await waitFor(async () => ((await shownOverlay(desktop)) ? undefined : true), 5_000, "the hide");
}

async function showByShortcut(s: Session, what = "the overlay"): Promise<string> {
  await pressKeys(s.desktop, shortcut);
  const id = await waitFor(() => shownOverlay(s.desktop), 10_000, what);
  await waitForFocus(s.desktop, id, `${what}'s focus`);
  await waitUntil(async () => (await shellShown(s.page)) === true, 5_000, `${what}'s entrance`);
  return id;
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe("the shortcut, auto-dismiss on", () => {
  let s: Session;
  beforeAll(async () => void (s = await start({})));
  afterAll(async () => {
    await s?.page.close();
    await s?.desktop.stop();
  });

  it("shows the hidden overlay maximized over the work area, on top and focused", async () => {
    expect(await shownOverlay(s.desktop)).toBeUndefined();
    await pressKeys(s.desktop, shortcut);
    const id = await waitFor(() => shownOverlay(s.desktop), 10_000, "the overlay");
    const states = await waitFor(
      async () => {
        const now = await windowState(s.desktop, id);
        return maximized.every((state) => now.includes(state)) ? now : undefined;
      },
      5_000,
      "the maximized state",
    );
    expect(states).toContain("_NET_WM_STATE_ABOVE");
    expect(states).toContain("_NET_WM_STATE_SKIP_TASKBAR");
    expect(await geometry(s.desktop, id)).toEqual({ x: 0, y: 0, width: 1600, height: 900 });
    await waitForFocus(s.desktop, id, "the focus");
    await waitUntil(async () => (await shellShown(s.page)) === true, 5_000, "the entrance");
  });

  it("asks the page to hide at the next press: the shell fades, then the window goes", async () => {
    await pressKeys(s.desktop, shortcut);
    await waitFor(async () => ((await shellShown(s.page)) ? undefined : true), 5_000, "the exit");
    await waitForHidden(s.desktop);
  });

  it("goes on toggling: every show gives the page the focus and the entrance again", async () => {
    for (let round = 0; round < 3; round++) {
      await pressKeys(s.desktop, shortcut);
      const id = await waitFor(() => shownOverlay(s.desktop), 5_000, `show ${round}`);
      await waitForFocus(s.desktop, id, `focus ${round}`);
      await waitUntil(async () => (await shellShown(s.page)) === true, 5_000, `entrance ${round}`);
      await pressKeys(s.desktop, shortcut);
      await waitForHidden(s.desktop);
    }
  });

  it("toggles once for a held shortcut, however often the key repeats", async () => {
    await run(s.desktop, "xdotool", ["keydown", shortcut]);
    // Longer than the server's delay before it repeats, and several repeats more.
    await sleep(1500);
    await run(s.desktop, "xdotool", ["keyup", shortcut]);
    await waitFor(() => shownOverlay(s.desktop), 10_000, "the overlay");
    // A repeat's hide would have ended by now.
    await sleep(1000);
    expect(await shownOverlay(s.desktop)).toBeDefined();
    expect(await shellShown(s.page)).toBe(true);
    await pressKeys(s.desktop, shortcut);
    await waitForHidden(s.desktop);
  });

  it("stops the hidden page: its animations end and a shortcut recording with them", async () => {
    await showByShortcut(s);
    await startPulses(s.page);
    const web = childrenOf(programPid(s.desktop)!).find((c) => c.name === "WebKitWebProces")!;
    expect(await cpuShare(web.pid, 2000), "the shown page animates").toBeGreaterThan(0.02);

    // The shortcut's keys would be recorded now: the tray's "Show / Hide" hides it.
    await choose(s.desktop, (await trayOwner(s.desktop))!, "Show / Hide");
    await waitForHidden(s.desktop);
    await sleep(500);
    const share = await cpuShare(web.pid, 3000);
    expect(share, "the hidden web process's share of a core").toBeLessThan(0.02);
    expect(await pageHas(s.page, ".shortcut-badge.recording")).toBe(false);
    // The hide gave the shortcut back.
    await showByShortcut(s, "the overlay after the recording");
    await pressKeys(s.desktop, shortcut);
    await waitForHidden(s.desktop);
  });
});

describe("the shortcut, auto-dismiss off", () => {
  let s: Session;
  beforeAll(async () => void (s = await start({ autoDismiss: false })));
  afterAll(async () => {
    await s?.page.close();
    await s?.desktop.stop();
  });

  it("brings the overlay back in front of another window, then hides it at the next press", async () => {
    await pressKeys(s.desktop, shortcut);
    const id = await waitFor(() => shownOverlay(s.desktop), 10_000, "the overlay");
    await waitForFocus(s.desktop, id, "the focus");
    // Off means an ordinary window: a taskbar button and no place above the others.
    const states = await windowState(s.desktop, id);
    expect(states).not.toContain("_NET_WM_STATE_ABOVE");
    expect(states).not.toContain("_NET_WM_STATE_SKIP_TASKBAR");

    const other = spawn("xmessage", ["-name", "other", "another program"], {
      env: s.desktop.env,
      stdio: "ignore",
    });
    try {
      await waitUntil(
        async () => (await focusedWindow(s.desktop)) !== id,
        5_000,
        "the other window's focus",
      );
      expect(await shownOverlay(s.desktop)).toBe(id);

      await pressKeys(s.desktop, shortcut);
      await waitForFocus(s.desktop, id, "the overlay's focus back");
      expect(await shownOverlay(s.desktop)).toBe(id);

      await pressKeys(s.desktop, shortcut);
      await waitForHidden(s.desktop);
    } finally {
      await stopProcess(other);
    }
  });
  it("hands the keyboard back to the window focused just before the latest show, in front", async () => {
    // Two windows of other programs, one over the other.
    const area = { x: 300, y: 250, width: 400, height: 300 };
    const first = await startWitness(s.desktop, area, "first");
    const second = await startWitness(s.desktop, { ...area, x: 350, y: 300 }, "second");
    try {
      await run(s.desktop, "xdotool", ["windowactivate", "--sync", first.id]);
      await waitForFocus(s.desktop, first.id, "the first window's focus");
      const id = await showByShortcut(s);
      // The user goes to the second window; the overlay stays up behind it.
      await run(s.desktop, "xdotool", ["windowactivate", "--sync", second.id]);
      await waitForFocus(s.desktop, second.id, "the second window's focus");
      expect(await shownOverlay(s.desktop)).toBe(id);
      // Shown again from there, then hidden.
      await showByShortcut(s, "the overlay again");
      await pressKeys(s.desktop, "Escape");
      await waitForHidden(s.desktop);

      await waitForFocus(s.desktop, second.id, "the focus back at the second window");
      first.take();
      second.take();
      // Where both windows lie: the one in front takes the click.
      await run(s.desktop, "xdotool", ["mousemove", "--sync", "500", "450", "click", "1"]);
      await pressKeys(s.desktop, "a");
      await waitUntil(
        () => second.seen().filter((kind) => kind === "KeyPress").length === 1,
        5_000,
        "the key at the second window",
      );
      expect(second.take().filter((kind) => kind === "ButtonPress")).toHaveLength(1);
      expect(first.take().filter((kind) => kind === "ButtonPress" || kind === "KeyPress")).toEqual(
        [],
      );
    } finally {
      await first.stop();
      await second.stop();
    }
  });
});
