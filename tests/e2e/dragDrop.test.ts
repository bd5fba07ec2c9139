// Cards moved through the X server, in the real program's web engine: one dragged with the mouse
// lands in the other column in the stored board, selects no text and starts no drag of the
// engine's own; while one is held by keys, a click on another picks that one up, Tab in the last
// list keeps it, and Escape leaves an editor for its card.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { type Desktop, run, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { grabScreen } from "./support/screen";
import { card, seedStores, twoColumns } from "./support/seed";
import {
  endedAfterAllTests,
  openPageSession,
  type PageSession,
  pageHas,
  settledShell,
} from "./support/webdriver";
import { type Geometry, geometry, shownOverlay } from "./support/x11";

const board = twoColumns(
  card("c1", "todo", 0, "Water the plants"),
  card("c2", "todo", 1, "Call the plumber"),
  card("c3", "done", 0, "Pay the rent"),
);

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

interface StoredCard {
  id: string;
  columnId: string;
  order: number;
}
interface StoredBoard {
  cards: StoredCard[];
}

describe("dragging a card in the real program", () => {
  let desktop: Desktop;
  let page: PageSession;

  const ended = endedAfterAllTests();

  beforeAll(async () => {
    desktop = ended.desktop(await startDesktop({ windowManager: true, compositor: true }));
    seedStores(desktop, { showOnLaunch: true }, board);
    page = ended.page(await openPageSession(desktop));
  });

  /** The element's point `dx`, `dy` from its top left corner, in screen pixels. */
  async function screenPoint(window: Geometry, selector: string, dx: number, dy: number) {
    const r = await page.execute<{ x: number; y: number }>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { x: r.left, y: r.top };`,
      [selector],
    );
    return { x: Math.round(window.x + r.x + dx), y: Math.round(window.y + r.y + dy) };
  }

  const mouse = (...args: string[]) => run(desktop, "xdotool", args);
  // Each step waits until the page has had the event: the engine may hold input while busy.
  const pageSaw = (seen: string) =>
    waitUntil(
      async () => (await page.execute<string>("return window.pointerSeen")).startsWith(seen),
      10_000,
      seen,
      () => page.execute<string>("return window.pointerSeen"),
    );

  /** Moves the pointer to the card's text until the page sees it there; returns the point. */
  async function pointerOnCard(window: Geometry, cardId: string) {
    let at = { x: 0, y: 0 };
    await waitFor(
      async () => {
        at = await screenPoint(window, `[data-card-id="${cardId}"] .card-content`, 12, 6);
        await mouse("mousemove", "--sync", String(at.x), String(at.y));
        await pageSaw(`pointermove ${at.x},${at.y}`);
        await sleep(300);
        const seen = await page.execute<string>("return window.pointerSeen");
        return seen.endsWith(` on ${cardId}`) ? true : undefined;
      },
      20_000,
      "the pointer on the card",
    );
    return at;
  }

  /** Where each card is in the stored board, once `done` says the board has been saved. */
  const storedPlaces = (done: (board: StoredBoard) => boolean) =>
    waitFor(
      () => {
        const saved = JSON.parse(readFileSync(join(desktop.dataDir, "board.json"), "utf8"));
        if (!done(saved.board)) return undefined;
        return Object.fromEntries(
          saved.board.cards.map((c: StoredCard) => [c.id, `${c.columnId}@${c.order}`]),
        );
      },
      10_000,
      "the move in board.json",
    );

  it("lands in the other column of board.json, with no text selected and no native drag", async () => {
    const id = await waitFor(() => shownOverlay(desktop), 10_000, "the window");
    await waitUntil(() => pageHas(page, `${settledShell} .card`), 10_000, "the board");
    const window = await geometry(desktop, id);
    await page.execute(`
      window.nativeDrags = 0;
      document.addEventListener("dragstart", () => window.nativeDrags++, true);
      window.pointerSeen = "";
      for (const type of ["pointerdown", "pointermove"]) {
        window.addEventListener(type, (e) => {
          const card = e.target.closest?.("[data-card-id]")?.dataset.cardId;
          window.pointerSeen = type + " " + e.clientX + "," + e.clientY + (card ? " on " + card : "");
        }, true);
      }
    `);
    // From inside the first card's text, to the right of the other column's only card (its list
    // is wide enough for two cards side by side).
    // The board may still move as the settings arrive: wait until c1 has kept its place for a
    // second, then measure again until the pointer is on c1.
    let last = "";
    let steady = 0;
    await waitFor(
      async () => {
        const place = await page.execute<string>(
          "return JSON.stringify(document.querySelector('[data-card-id=\"c1\"]').getBoundingClientRect())",
        );
        steady = place === last ? steady + 1 : 0;
        last = place;
        if (steady >= 4) return true;
        await sleep(250);
        return undefined;
      },
      20_000,
      "the board to stop moving",
    );
    const from = await pointerOnCard(window, "c1");
    const c3 = await page.execute<number>(
      "return document.querySelector('[data-card-id=\"c3\"]').getBoundingClientRect().width",
    );
    const to = await screenPoint(window, '[data-card-id="c3"]', c3 + 60, 40);
    await mouse("mousedown", "1");
    await pageSaw(`pointerdown ${from.x},${from.y} on c1`);
    const steps = 6;
    for (let i = 1; i <= steps; i++) {
      const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
      const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
      await mouse("mousemove", "--sync", String(x), String(y));
      await pageSaw(`pointermove ${x},${y}`);
      await sleep(300);
    }
    const inFlight = await page.execute<{ copies: number; slotIn: string | undefined }>(
      `return {
        copies: document.querySelectorAll(".sortable-copy").length,
        slotIn: document.querySelector(".card-shadow")?.closest(".column")?.dataset.columnId,
      };`,
    );
    await grabScreen(desktop, "card-drag-in-flight");
    await mouse("mouseup", "1");
    expect(inFlight).toEqual({ copies: 1, slotIn: "done" });

    const moved = (board: StoredBoard) =>
      board.cards.some((c) => c.id === "c1" && c.columnId === "done");
    expect(await storedPlaces(moved)).toEqual({ c1: "done@1", c2: "todo@0", c3: "done@0" });
    expect(
      await page.execute("return { selected: String(getSelection()), drags: window.nativeDrags }"),
    ).toEqual({ selected: "", drags: 0 });
  });

  // Follows the drag above: "todo" holds c2, "done" holds c3 and c1.
  it("while a card is held by keys, a click on another picks that one up and opens no editor", async () => {
    const window = await geometry(
      desktop,
      await waitFor(() => shownOverlay(desktop), 10_000, "the window"),
    );
    const key = (name: string) => run(desktop, "xdotool", ["key", "--clearmodifiers", name]);
    await page.execute(`document.querySelector('[data-card-id="c1"]').focus()`);
    await key("Return");
    await waitUntil(
      async () =>
        (
          await page.execute<string>(
            "return document.querySelector('.sortable-announcement').textContent",
          )
        ).startsWith("Started dragging"),
      10_000,
      "c1 held",
    );
    await pointerOnCard(window, "c2");
    await mouse("click", "1");
    await waitUntil(
      () => page.execute<boolean>(`return document.activeElement?.dataset.cardId === "c2"`),
      10_000,
      "c2 picked up",
    );
    // Tab carries the held c2 to the beginning of the next list.
    await key("Tab");
    const moved = (board: StoredBoard) =>
      board.cards.some((c) => c.id === "c2" && c.columnId === "done");
    expect(await storedPlaces(moved)).toEqual({ c1: "done@2", c2: "done@0", c3: "done@1" });
    expect(
      await page.execute("return document.querySelectorAll('textarea.card-editor').length"),
    ).toBe(0);
  });

  // Follows the test above: c2 is held, first in "done", the last list.
  it("Tab in the last list keeps the held card, lifted; Enter puts it down whole", async () => {
    const key = (name: string) => run(desktop, "xdotool", ["key", "--clearmodifiers", name]);
    const spoken = () =>
      page.execute<string>("return document.querySelector('.sortable-announcement').textContent");
    await key("Tab");
    await waitUntil(
      async () =>
        (await spoken()) === "Item Call the plumber is already in the last list Cards in Done",
      10_000,
      "the last list said",
      spoken,
    );
    expect(
      await page.execute(`const card = document.activeElement;
        return { id: card.dataset.cardId, lifted: getComputedStyle(card).boxShadow.includes("32px") };`),
    ).toEqual({ id: "c2", lifted: true });
    await key("Return");
    await waitUntil(
      async () => (await spoken()) === "Stopped dragging item Call the plumber",
      10_000,
      "c2 put down",
      spoken,
    );
    expect(await storedPlaces((board) => board.cards.length === 3)).toEqual({
      c1: "done@2",
      c2: "done@0",
      c3: "done@1",
    });
    // Its shadow eases back over .15 s.
    await waitUntil(
      () =>
        page.execute<boolean>(`const card = document.querySelector('[data-card-id="c2"]');
          const style = card && getComputedStyle(card);
          return !!style && style.transform === "none" && !style.boxShadow.includes("32px");`),
      10_000,
      "c2 no longer lifted",
      () =>
        page.execute<string>(
          `return getComputedStyle(document.querySelector('[data-card-id="c2"]')).boxShadow`,
        ),
    );
  });

  // Touch cannot be sent through this X server (it has no touch device): the engine is asked
  // whether a finger on a grip is kept from panning from the first touch.
  it("the engine keeps a finger on a column's grip from panning", async () => {
    expect(
      await page.execute(`return {
        known: CSS.supports("touch-action", "none"),
        grip: getComputedStyle(document.querySelector(".column-drag-handle")).touchAction,
      };`),
    ).toEqual({ known: true, grip: "none" });
  });

  it("Escape leaving a card's editor leaves the focus on that card", async () => {
    const key = (name: string) => run(desktop, "xdotool", ["key", "--clearmodifiers", name]);
    await page.execute(`document.querySelector('[data-card-id="c3"]').focus()`);
    await key("F2");
    await waitUntil(
      () => page.execute<boolean>("return document.activeElement?.tagName === 'TEXTAREA'"),
      10_000,
      "the editor open",
    );
    await key("Escape");
    await waitUntil(
      () => page.execute<boolean>(`return document.activeElement?.dataset.cardId === "c3"`),
      10_000,
      "the focus on c3",
      () => page.execute<string>("return document.activeElement?.outerHTML.slice(0, 80)"),
    );
    expect(await shownOverlay(desktop)).toBeDefined();
  });
});
