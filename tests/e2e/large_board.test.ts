import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { type Desktop, readLog, startDesktop, waitUntil } from "./support/desktop";
import { makeReadOnly } from "./support/readOnly";
import { ended, programPid } from "./support/procs";
import { recoveredContents, storedContents, typeNewCard } from "./support/notes";
import { card, seedStores, twoColumns } from "./support/seed";
import { choose, trayOwner } from "./support/tray";
import {
  endedAfterEachTest,
  openPageSession,
  type PageSession,
  pageHas,
} from "./support/webdriver";

/** A board of `count` cards in "To do", each with a line of text. */
const largeBoard = (count: number) =>
  twoColumns(
    ...Array.from({ length: count }, (_, i) =>
      card(`c${i}`, "todo", i, `Card ${i}: a note of about the length people write`),
    ),
  );

// Laying out tens of thousands of cards takes the page a while on a loaded machine.
describe("a board of many thousands of cards", { timeout: 300_000 }, () => {
  let desktop: Desktop;
  let page: PageSession;
  let writable: (() => Promise<void>) | undefined;
  const ended_ = endedAfterEachTest();
  afterEach(async () => {
    await writable?.();
    writable = undefined;
  });

  async function start(cards: number, windowManager = true): Promise<string> {
    desktop = ended_.desktop(await startDesktop({ windowManager }));
    seedStores(desktop, {}, largeBoard(cards));
    page = ended_.page(await openPageSession(desktop));
    await waitUntil(() => pageHas(page, ".add-btn"), 60_000, "the board");
    return join(desktop.dataDir, "board.json");
  }
  const notices = () =>
    page.execute<string>("return document.querySelector('.notices')?.textContent ?? ''");

  it("saves a note added to a board of 30,000 cards", async () => {
    const board = await start(30_000);
    await typeNewCard(desktop, page, "Big");
    await waitUntil(
      () => storedContents(board).includes("Big"),
      60_000,
      "the note in board.json",
      async () => `notices: ${await notices()}; log: ${readLog(desktop)}`,
    );
    expect(storedContents(board)).toHaveLength(30_001);
  });

  it("keeps a note typed just before Quit in the recovery file when the save fails", async () => {
    const board = await start(30_000);
    writable = await makeReadOnly(desktop.dataDir);
    await typeNewCard(desktop, page, "Kept");
    const pid = programPid(desktop)!;
    await choose(desktop, (await trayOwner(desktop))!, "Quit");
    await waitUntil(() => ended(pid), 30_000, "the end");
    const log = readLog(desktop)
      .split("\n")
      .filter((line) => !line.includes("DEBUG"));
    expect(recoveredContents(desktop), log.join("\n")).toContain("Kept");
    expect(storedContents(board)).not.toContain("Kept");
  });

  it("a note typed just before SIGTERM on a 12,000-card board is saved before the end", async () => {
    const board = await start(12_000);
    await typeNewCard(desktop, page, "Late");
    const pid = programPid(desktop)!;
    process.kill(pid, "SIGTERM");
    await waitUntil(() => ended(pid), 30_000, "the end");
    expect(storedContents(board)).toContain("Late");
  });
});
