import {
  lstatSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { type Desktop, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { storedContents, typeNewCard } from "./support/notes";
import { card, column, seedStores } from "./support/seed";
import {
  endedAfterEachTest,
  openPageSession,
  type PageSession,
  pageHas,
} from "./support/webdriver";

describe("store files the program cannot use", () => {
  let desktop: Desktop;
  let page: PageSession | undefined;

  const ended = endedAfterEachTest();

  it("starts fresh from a board.json nested 100,000 levels deep and keeps the file aside", async () => {
    desktop = ended.desktop(await startDesktop());
    mkdirSync(desktop.dataDir, { recursive: true });
    const deep = `{"board":${"[".repeat(100_000)}${"]".repeat(100_000)}}`;
    writeFileSync(join(desktop.dataDir, "board.json"), deep);
    writeFileSync(
      join(desktop.dataDir, "settings.json"),
      JSON.stringify({ settings: { showOnLaunch: false } }),
    );

    page = ended.page(await openPageSession(desktop));
    const keptAside = () =>
      readdirSync(desktop.dataDir).filter((name) => name.startsWith("board.json.corrupt-"));
    await waitUntil(() => keptAside().length > 0, 20_000, "the kept copy");
    await waitUntil(
      () => page!.execute<boolean>("return !!document.querySelector('#app')?.firstChild"),
      20_000,
      "the page",
    );
    const aside = keptAside();
    expect(aside).toHaveLength(1);
    expect(readFileSync(join(desktop.dataDir, aside[0]!), "utf8")).toBe(deep);
    // The user is told where the old board went.
    const keptPath = join(desktop.dataDir, aside[0]!);
    const notice = await waitFor(
      async () => {
        const text = await page!.execute<string>(
          "return document.querySelector('.notices')?.textContent ?? ''",
        );
        return text.includes(keptPath) ? text : undefined;
      },
      10_000,
      "the notice naming the kept copy",
    );
    expect(notice).toContain("board.json could not be read, so Kestro started without it.");
    expect(await page.invoke("store|load", { path: "board.json" })).toEqual({
      ok: true,
      value: { keptAside: join(desktop.dataDir, aside[0]!) },
    });
    // The host still answers: it did not fall over writing the board out to the page.
    expect(await page.invoke("store|get", { path: "board.json", key: "board" })).toEqual({
      ok: true,
      value: expect.objectContaining({ found: expect.any(Boolean) }),
    });
  });

  const noticeText = () =>
    page!.execute<string>("return document.querySelector('.notices')?.textContent ?? ''");

  it.each([
    { shape: "a text for a board", board: "text", kept: [] as string[] },
    {
      shape: "cards but no columns",
      board: { cards: [card("a", "todo", 0, "Planted A"), card("b", "todo", 1, "Planted B")] },
      kept: ["Planted A", "Planted B"],
    },
    {
      shape: "columns of the wrong type",
      board: { columns: { todo: "To do" }, cards: [card("a", "todo", 0, "Planted A")] },
      kept: ["Planted A"],
    },
  ])("a board.json holding $shape is kept aside, named, and its cards kept", async (row) => {
    desktop = ended.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop);
    const planted = JSON.stringify({ board: row.board });
    const board = join(desktop.dataDir, "board.json");
    writeFileSync(board, planted);

    page = ended.page(await openPageSession(desktop));
    const keptAside = () =>
      readdirSync(desktop.dataDir).filter((name) => name.startsWith("board.json.corrupt-"));
    await waitUntil(() => keptAside().length > 0, 20_000, "the kept copy");
    const aside = join(desktop.dataDir, keptAside()[0]!);
    expect(readFileSync(aside, "utf8")).toBe(planted);
    await waitUntil(async () => (await noticeText()).includes(aside), 10_000, "the notice");

    if (row.kept.length === 0) {
      await waitUntil(() => pageHas(page!, ".onboarding, .add-btn"), 20_000, "the page");
      return;
    }
    // The cards are on the board, in a column of their own, and in board.json again.
    await waitUntil(() => storedContents(board).length === row.kept.length, 10_000, "the save");
    expect(storedContents(board)).toEqual(row.kept);
    const saved = JSON.parse(readFileSync(board, "utf8")).board;
    expect(saved.columns.map((c: { title: string }) => c.title)).toEqual(["Recovered"]);
    expect(await noticeText()).toContain('are in the column "Recovered"');
  });

  it("a board.json that is a link stays a link, and the file it leads to gets the saves", async () => {
    desktop = ended.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop);
    const synced = join(desktop.home, "synced");
    mkdirSync(synced);
    const target = join(synced, "kestro-board.json");
    writeFileSync(target, JSON.stringify({ board: { columns: [column("todo", "To do", 0)] } }));
    const board = join(desktop.dataDir, "board.json");
    rmSync(board);
    symlinkSync(target, board);

    page = ended.page(await openPageSession(desktop));
    await waitUntil(() => pageHas(page!, ".add-btn"), 20_000, "the board");
    await typeNewCard(desktop, page, "Linked");
    await waitUntil(() => storedContents(target).includes("Linked"), 10_000, "the saved note");
    expect(lstatSync(board).isSymbolicLink()).toBe(true);
  });
});
