// Undo in the real program: a card deleted by a click through the X server comes back into
// board.json, the same record, at Ctrl+Z typed on the X server's keyboard.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { type Desktop, run, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { card, seedStores, twoColumns } from "./support/seed";
import {
  endedAfterAllTests,
  openPageSession,
  type PageSession,
  pageHas,
  settledShell,
} from "./support/webdriver";
import { geometry, shownOverlay } from "./support/x11";

const kept = card("c1", "todo", 0, "Water the plants");
const deleted = card("c2", "todo", 1, "Call the plumber", { color: "rose" });
const board = twoColumns(kept, deleted, card("c3", "done", 0, "Pay the rent"));

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe("undo in the real program", () => {
  let desktop: Desktop;
  let page: PageSession;

  const ended = endedAfterAllTests();

  beforeAll(async () => {
    desktop = ended.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop, { showOnLaunch: true }, board);
    page = ended.page(await openPageSession(desktop));
  });

  /** The stored card ids, once `done` says the board has been saved. */
  const storedCards = (what: string, done: (ids: string[]) => boolean) =>
    waitFor(
      () => {
        const saved = JSON.parse(readFileSync(join(desktop.dataDir, "board.json"), "utf8"));
        const cards = saved.board.cards as { id: string }[];
        return done(cards.map((c) => c.id)) ? cards : undefined;
      },
      10_000,
      what,
    );

  it("a card deleted by a click on its × is back in board.json after Ctrl+Z", async () => {
    const window = await geometry(
      desktop,
      await waitFor(() => shownOverlay(desktop), 10_000, "the window"),
    );
    await waitUntil(() => pageHas(page, `${settledShell} .card`), 10_000, "the board");
    await page.execute(`
      window.pointerSeen = "";
      window.addEventListener("pointermove", (e) => {
        window.pointerSeen = e.target.closest?.("button")?.getAttribute("aria-label") ?? "";
      }, true);
    `);
    const button = '[data-card-id="c2"] [aria-label="Delete card"]';
    // The board may still move as it settles: aim again until the pointer is on the button.
    await waitFor(
      async () => {
        const r = await page.execute<{ x: number; y: number }>(
          `const r = document.querySelector(arguments[0]).getBoundingClientRect();
           return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
          [button],
        );
        const x = Math.round(window.x + r.x);
        const y = Math.round(window.y + r.y);
        await run(desktop, "xdotool", ["mousemove", "--sync", String(x + 1), String(y)]);
        await run(desktop, "xdotool", ["mousemove", "--sync", String(x), String(y)]);
        await sleep(300);
        const seen = await page.execute<string>("return window.pointerSeen");
        return seen === "Delete card" ? true : undefined;
      },
      20_000,
      "the pointer on the delete button",
    );
    await run(desktop, "xdotool", ["click", "1"]);
    await storedCards("the delete in board.json", (ids) => !ids.includes("c2"));
    expect(
      await page.execute<string[]>(
        "return [...document.querySelectorAll('.notice .notice-text')].map((n) => n.textContent)",
      ),
    ).toEqual(["Card deleted"]);

    await run(desktop, "xdotool", ["key", "--clearmodifiers", "ctrl+z"]);
    const cards = await storedCards("the card back in board.json", (ids) => ids.includes("c2"));
    expect(cards).toEqual(board.cards);
  });
});
