import { readFileSync, writeFileSync } from "node:fs";
import { createServer, type Socket } from "node:net";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { type Desktop, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { childrenOf, ended, programPid } from "./support/procs";
import { seedStores } from "./support/seed";
import { choose, trayOwner } from "./support/tray";
import {
  endedAfterEachTest,
  openPageSession,
  type PageSession,
  pageHas,
} from "./support/webdriver";
import { storedContents as boardContents, typeNewCard } from "./support/notes";
import { pressKeys, shownOverlay } from "./support/x11";

const storedContents = (desktop: Desktop) => boardContents(join(desktop.dataDir, "board.json"));

describe("ending and restarting the program", () => {
  let desktop: Desktop;
  let page: PageSession;

  const teardown = endedAfterEachTest();

  beforeEach(async () => {
    desktop = teardown.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop);
    page = teardown.page(await openPageSession(desktop));
    await waitUntil(() => pageHas(page, ".add-btn"), 10_000, "the board");
  });

  it('keeps a note typed just before "Quit"', async () => {
    await typeNewCard(desktop, page, "Last");
    const pid = programPid(desktop)!;
    // Well within the page's save delay: only the save asked for at the exit writes it. The
    // page answers at once, so the exit does not wait out the host's 3 s for a page that does not
    // answer: the end comes well before that, even on a loaded machine.
    const owner = (await trayOwner(desktop))!;
    const quit = performance.now();
    await choose(desktop, owner, "Quit");
    await waitUntil(() => ended(pid), 5_000, "the end");
    expect(performance.now() - quit).toBeLessThan(900);
    expect(storedContents(desktop)).toContain("Last");
  });

  it("restarts as a new process of the same program that holds the shortcut again", async () => {
    const before = await trayOwner(desktop);
    const pid = programPid(desktop)!;
    const oldChildren = childrenOf(pid);
    expect(oldChildren.map((child) => child.name)).toContain("WebKitWebProces");
    // The page gets no reply: the process is gone before it could answer. The call goes out
    // after this script has returned, as the page answers the exit's flush at once and the
    // process may end before the driver hears back.
    await page.execute(
      "setTimeout(() => window.__KESTRO_HOST__.invoke('cmd_restart'), 100); return true",
    );
    const after = await waitFor(
      async () => {
        const owner = await trayOwner(desktop);
        return owner && owner !== before ? owner : undefined;
      },
      15_000,
      "the new process's tray icon",
    );
    expect(after).toBeDefined();
    await pressKeys(desktop, "ctrl+shift+k");
    await waitFor(() => shownOverlay(desktop), 10_000, "the overlay of the new process");
    // The same process runs the new program: the old one's web processes were ended and reaped
    // before, and only the new ones are its children.
    expect(programPid(desktop)).toBe(pid);
    const children = childrenOf(pid);
    expect(children.filter((child) => child.state === "Z")).toEqual([]);
    expect(oldChildren.filter((child) => !ended(child.pid))).toEqual([]);
    expect(children.map((child) => child.name)).toContain("WebKitWebProces");
    // The new program starts from the environment the old one was given, and chooses the web
    // engine's settings afresh.
    const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
    expect(environment.filter((entry) => entry.startsWith("JSC_"))).toEqual([]);
  });
});

describe("ending while a slow save runs", () => {
  let desktop: Desktop;
  let page: PageSession;

  const teardown = endedAfterEachTest();

  it("waits for the save, within the host's bound", async () => {
    desktop = teardown.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop);
    // A large board makes every save of it take a good part of a second.
    const at = "2026-12-01T09:00:00.000Z";
    const bulk = {
      id: "bulk",
      content: "x".repeat(1 << 20),
      color: "yellow",
      columnId: "todo",
      order: 0,
      createdAt: at,
      updatedAt: at,
    };
    const board = JSON.parse(readFileSync(join(desktop.dataDir, "board.json"), "utf8"));
    board.board.cards = [bulk];
    writeFileSync(join(desktop.dataDir, "board.json"), JSON.stringify(board));
    page = teardown.page(await openPageSession(desktop));
    await waitUntil(() => pageHas(page, ".add-btn"), 20_000, "the board");
    await typeNewCard(desktop, page, "Slow");
    await waitUntil(
      async () => (await page.execute<string>("return document.activeElement.value")) === "Slow",
      20_000,
      "the typed text",
    );
    const pid = programPid(desktop)!;
    const asked = performance.now();
    process.kill(pid, "SIGTERM");
    await waitUntil(() => ended(pid), 5_000, "the end");
    const took = performance.now() - asked;
    console.log(`exit with a slow save took ${Math.round(took)} ms`);
    expect(took).toBeLessThan(1_500);
    expect(storedContents(desktop)).toContain("Slow");
  }, 240_000);
});

describe('"Quit" while an update check waits on a silent server', () => {
  let desktop: Desktop;
  let page: PageSession;
  const held: Socket[] = [];
  const server = createServer((socket) => {
    // The start-up check fails at once; the one asked for later gets no answer at all.
    if (held.length === 0) socket.destroy();
    held.push(socket);
  });

  const teardown = endedAfterEachTest();
  afterEach(async () => {
    held.forEach((socket) => socket.destroy());
    await new Promise((done) => server.close(done));
  });

  it("ends right after the save, not when the check gives up", async () => {
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    const { port } = server.address() as { port: number };
    desktop = teardown.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop);
    desktop.env.KESTRO_TEST_UPDATE_ENDPOINT = `https://127.0.0.1:${port}/manifest.json`;
    page = teardown.page(await openPageSession(desktop));
    await waitUntil(() => pageHas(page, ".add-btn"), 10_000, "the board");
    await waitUntil(() => held.length === 1, 10_000, "the start-up check");
    await typeNewCard(desktop, page, "Pending");
    const pid = programPid(desktop)!;
    const children = childrenOf(pid);
    const owner = (await trayOwner(desktop))!;
    await choose(desktop, owner, "Check for Updates");
    await waitUntil(() => held.length === 2, 10_000, "the check's connection");
    const quit = performance.now();
    await choose(desktop, owner, "Quit");
    await waitUntil(() => ended(pid), 5_000, "the end");
    const took = performance.now() - quit;
    console.log(`"Quit" during a stalled update check took ${Math.round(took)} ms`);
    // An end that waits for the check's worker lasts until the transfer notices its cancel flag,
    // which it looks at about once a second: 1.6-3 s after this Quit when measured. The end
    // itself took 130-560 ms on a heavily loaded machine; 900 ms tells the two apart.
    expect(took).toBeLessThan(900);
    expect(storedContents(desktop)).toContain("Pending");
    // Ended without unwinding, it still leaves none of its web engine's processes behind.
    await waitUntil(
      () => children.every((child) => ended(child.pid)),
      5_000,
      "the web engine's processes to end",
    );
  }, 120_000);
});
