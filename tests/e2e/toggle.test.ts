import { spawn } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Desktop, startDesktop, stopProcess, waitFor, waitUntil } from "./support/desktop";
import { seedStores } from "./support/seed";
import { openPageSession, type PageSession } from "./support/webdriver";
import { focusedWindow, geometry, pressKeys, shownOverlay, windowState } from "./support/x11";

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
});
