// Dragging cards and columns with real pointer input in chromium: thresholds, where things land,
// what the store ends up with, and what the page shows during a drag.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Board } from "../../ui/model/types";
import { boardOf, screenshot, touchDrag, useBoardPages } from "./support/harness";

const openPage = useBoardPages();

const threeColumns = () =>
  boardOf(["Todo", "Doing", "Done"], [["Buy milk", "Call Anna", "Pay rent"], ["Write report"], []]);
// What the announcements call the cards of `threeColumns` and their lists.
const cardNames: Record<string, string> = {
  "card-0-0": "Buy milk",
  "card-0-1": "Call Anna",
  "card-0-2": "Pay rent",
  "card-1-0": "Write report",
};
const listNames: Record<string, string> = {
  "card-0-0": "Cards in Todo",
  "card-0-1": "Cards in Todo",
  "card-0-2": "Cards in Todo",
  "card-1-0": "Cards in Doing",
};

async function open(board: Board = threeColumns(), viewport = { width: 1280, height: 800 }) {
  return openPage({ board, viewport });
}

interface At {
  x: number;
  y: number;
}

/** The centre of the element (or `dx`, `dy` from its top left corner). */
async function pointOf(page: Page, selector: string, dx?: number, dy?: number): Promise<At> {
  const box = (await page.locator(selector).first().boundingBox())!;
  return { x: box.x + (dx ?? box.width / 2), y: box.y + (dy ?? box.height / 2) };
}

/** Press, carry in steps with pauses longer than a tracking period, then (unless held) release. */
async function dragMouse(page: Page, from: At, path: At[], { release = true } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (const to of path) {
    await page.mouse.move(to.x, to.y, { steps: 6 });
    await page.waitForTimeout(300);
  }
  if (release) {
    await page.mouse.up();
    await page.waitForTimeout(400);
  }
}

/** The ids of each column's cards as drawn, left to right. */
const drawnCards = (page: Page) =>
  page.$$eval(".column", (columns) =>
    columns.map((column) =>
      [...column.querySelectorAll<HTMLElement>(".card-list > [data-card-id]")].map(
        (card) => card.dataset.cardId,
      ),
    ),
  );

/** The stored board, once the deferred save has written it. */
async function storedCards(page: Page): Promise<Record<string, string[]>> {
  await page.waitForTimeout(600);
  const board = await page.evaluate(
    () => JSON.parse(localStorage.getItem("kestro-board")!) as Board,
  );
  const byColumn: Record<string, { id: string; order: number }[]> = {};
  for (const card of board.cards) (byColumn[card.columnId] ??= []).push(card);
  return Object.fromEntries(
    Object.entries(byColumn).map(([column, cards]) => [
      column,
      cards.sort((a, b) => a.order - b.order).map((card) => `${card.id}@${card.order}`),
    ]),
  );
}

const highlighted = (page: Page) =>
  page.$$eval(".column.drop-highlight", (columns) =>
    columns.map((column) => (column as HTMLElement).dataset.columnId),
  );

const selectedText = (page: Page) => page.evaluate(() => String(getSelection()));

describe("starting a card drag", () => {
  it.each([
    { moved: 2, drags: false },
    { moved: 3, drags: true },
  ])("a press moved $moved px: drags $drags", async ({ moved, drags }) => {
    const page = await open();
    const from = await pointOf(page, '[data-card-id="card-0-0"]', 40, 40);
    await dragMouse(page, from, [{ x: from.x, y: from.y + moved }], { release: false });
    expect(await page.locator(".sortable-copy").count()).toBe(drags ? 1 : 0);
    expect(await page.locator(".card-shadow").count()).toBe(drags ? 1 : 0);
    await page.mouse.up();
    await page.waitForTimeout(400);
    // Without a drag, the click opens the editor.
    if (!drags) expect(await page.locator("textarea.card-editor").count()).toBe(1);
    expect(await page.locator(".sortable-copy").count()).toBe(0);
  });

  it("the drop slot of a card sized by its text is as tall as the card", async () => {
    const tall = Array.from({ length: 12 }, (_, i) => `line ${i}`).join("\n");
    const page = await open(boardOf(["A", "B"], [[tall, "a"], ["b"]]));
    const card = page.locator('[data-card-id="card-0-0"]');
    const before = (await card.boundingBox())!.height;
    const from = await pointOf(page, '[data-card-id="card-0-0"]', 40, 40);
    await dragMouse(page, from, [{ x: from.x, y: from.y + 5 }], { release: false });
    const slot = (await page.locator(".card-shadow").boundingBox())!.height;
    await page.mouse.up();
    expect(before).toBeGreaterThan(200);
    expect(slot).toBe(before);
  });

  it("cards show the grab cursor and select no text; columns only while their grip is held", async () => {
    const page = await open();
    const look = (selector: string) =>
      page.$eval(selector, (element) => {
        const style = getComputedStyle(element);
        return `${style.cursor} ${style.userSelect}`;
      });
    expect(await look('[data-card-id="card-0-0"]')).toBe("grab none");
    expect(await look('[data-column-id="col-0"]')).toBe("auto auto");
    const grip = await pointOf(page, '[data-column-id="col-0"] .column-drag-handle');
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    expect(await look('[data-column-id="col-1"]')).toBe("grab none");
    await page.mouse.up();
    expect(await look('[data-column-id="col-1"]')).toBe("auto auto");
  });

  it("a tap on a card still clicks it: its editor opens", async () => {
    const page = await openPage({
      board: threeColumns(),
      viewport: { width: 1280, height: 800 },
      hasTouch: true,
    });
    const at = await pointOf(page, '[data-card-id="card-0-1"]', 40, 40);
    await page.touchscreen.tap(at.x, at.y);
    await expect.poll(() => page.locator('[data-card-id="card-0-1"] textarea').count()).toBe(1);
    expect(await page.locator(".sortable-copy").count()).toBe(0);
  });

  it.each([
    { what: "a card's delete button", selector: '[data-card-id="card-0-0"] .delete-btn-inline' },
    { what: "a card's editor", selector: '[data-card-id="card-0-0"] textarea', edit: true },
    { what: "a column's title", selector: '[data-column-id="col-0"] .title' },
  ])("a press on $what never drags", async ({ selector, edit }) => {
    const page = await open();
    if (edit) {
      await page.locator('[data-card-id="card-0-0"]').click();
      await page.locator(selector).waitFor();
    }
    const from = await pointOf(page, selector);
    await dragMouse(page, from, [{ x: from.x + 300, y: from.y + 40 }], { release: false });
    expect(await page.locator(".sortable-copy").count()).toBe(0);
    await page.mouse.up();
    await page.waitForTimeout(400);
    expect(await drawnCards(page)).toEqual([
      ["card-0-0", "card-0-1", "card-0-2"],
      ["card-1-0"],
      [],
    ]);
  });
});

describe("dropping cards", () => {
  it("the second card of A over the first of B lands first in B; A is renumbered", async () => {
    const page = await open();
    const from = await pointOf(page, '[data-card-id="card-0-1"]');
    const over = await pointOf(page, '[data-card-id="card-1-0"]', 30, 20);
    await dragMouse(page, from, [over]);
    expect(await drawnCards(page)).toEqual([
      ["card-0-0", "card-0-2"],
      ["card-0-1", "card-1-0"],
      [],
    ]);
    expect(await storedCards(page)).toEqual({
      "col-0": ["card-0-0@0", "card-0-2@1"],
      "col-1": ["card-0-1@0", "card-1-0@1"],
    });
    expect(await selectedText(page)).toBe("");
  });

  it("below the last card of a one-wide column goes to its end; an empty column takes it at 0", async () => {
    const page = await open();
    const below = await pointOf(page, '[data-column-id="col-1"] .card-list', 100, 250);
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-0"]'), [below]);
    const empty = await pointOf(page, '[data-column-id="col-2"] .card-list');
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-1"]'), [empty]);
    expect(await drawnCards(page)).toEqual([["card-0-2"], ["card-1-0", "card-0-0"], ["card-0-1"]]);
    expect(await storedCards(page)).toEqual({
      "col-0": ["card-0-2@0"],
      "col-1": ["card-1-0@0", "card-0-0@1"],
      "col-2": ["card-0-1@0"],
    });
  });

  it("carried from A across B into C, B keeps its cards and follows the store again", async () => {
    const page = await open();
    const across = await pointOf(page, '[data-card-id="card-1-0"]');
    const into = await pointOf(page, '[data-column-id="col-2"] .card-list');
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-0"]'), [across, into]);
    expect(await drawnCards(page)).toEqual([["card-0-1", "card-0-2"], ["card-1-0"], ["card-0-0"]]);
    await page.locator('[data-column-id="col-1"] .add-btn').click();
    await expect.poll(async () => (await drawnCards(page))[1].length).toBe(2);
  });

  it("a second drag pressed during the first one's glide starts and lands", async () => {
    const page = await open();
    const second = await pointOf(page, '[data-card-id="card-1-0"]');
    const into = await pointOf(page, '[data-column-id="col-2"] .card-list');
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-0"]'), [into], {
      release: false,
    });
    await page.mouse.up();
    // At once, inside the 200 ms glide.
    await dragMouse(page, second, [into]);
    const [a, b, c] = await drawnCards(page);
    expect([a, b]).toEqual([["card-0-1", "card-0-2"], []]);
    expect([...c].sort()).toEqual(["card-0-0", "card-1-0"]);
  });

  it("a column only passed through takes nothing: released over B after C, the card lands in B", async () => {
    const tall = Array.from({ length: 9 }, (_, i) => `line ${i}`).join("\n");
    const page = await open(boardOf(["A", "B", "C"], [["a"], [tall, "b"], ["c"]]));
    expect(
      await page.$eval('[data-card-id="card-1-0"]', (card) => card.getBoundingClientRect().height),
    ).toBeGreaterThan(150);
    const top = await pointOf(page, '[data-card-id="card-1-0"]', 60, 15);
    const inC = await pointOf(page, '[data-card-id="card-2-0"]');
    const box = (await page.locator('[data-card-id="card-1-0"]').boundingBox())!;
    const lower = { x: top.x, y: box.y + box.height - 30 };
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-0"]'), [top, inC, lower]);
    const [a, b, c] = await drawnCards(page);
    expect([a, c]).toEqual([[], ["card-2-0"]]);
    expect(b).toContain("card-0-0");
  });

  it("a quick flick lands where it is let go, not in the column it crossed", async () => {
    const page = await open();
    const from = await pointOf(page, '[data-card-id="card-0-0"]');
    const to = await pointOf(page, '[data-column-id="col-2"] .card-list');
    const crossed = await pointOf(page, '[data-card-id="card-1-0"]');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(crossed.x, crossed.y, { steps: 4 });
    // A check has just seen the crossed column; the release comes before the next.
    await expect.poll(() => highlighted(page), { interval: 10 }).toEqual(["col-1"]);
    await page.mouse.move(to.x, to.y, { steps: 2 });
    await page.mouse.up();
    await page.waitForTimeout(400);
    expect(await drawnCards(page)).toEqual([["card-0-1", "card-0-2"], ["card-1-0"], ["card-0-0"]]);
  });

  it.each([
    { where: "the column header", selector: '[data-column-id="col-1"] .column-header' },
    { where: "the sidebar", selector: ".sidebar" },
    { where: "the gap between columns", selector: '[data-column-id="col-1"]', dx: -8 },
  ])("released over $where, a card returns where it came from", async ({ selector, dx }) => {
    const page = await open();
    const over = await pointOf(page, selector, dx, dx === undefined ? undefined : 200);
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-1"]'), [over]);
    expect(await drawnCards(page)).toEqual([
      ["card-0-0", "card-0-1", "card-0-2"],
      ["card-1-0"],
      [],
    ]);
    expect(await highlighted(page)).toEqual([]);
  });

  it("highlights exactly the column holding the slot, and nothing after the drop", async () => {
    const page = await open();
    const from = await pointOf(page, '[data-card-id="card-0-0"]');
    await dragMouse(page, from, [await pointOf(page, '[data-card-id="card-0-2"]')], {
      release: false,
    });
    expect(await highlighted(page)).toEqual(["col-0"]);
    const other = await pointOf(page, '[data-card-id="card-1-0"]');
    await page.mouse.move(other.x, other.y, { steps: 6 });
    await page.waitForTimeout(300);
    expect(await highlighted(page)).toEqual(["col-1"]);
    // Off the slot by less than a tracking step, so the copy and the slot both show.
    await page.mouse.move(other.x + 9, other.y + 9);
    await page.waitForTimeout(250);
    await screenshot(page, "card-drag-in-flight");
    await page.mouse.up();
    await page.waitForTimeout(400);
    expect(await highlighted(page)).toEqual([]);
  });
});

describe("a drag never outlives the overlay", () => {
  it("Escape puts the card back where it came from; only a second Escape hides the overlay", async () => {
    const page = await open();
    const over = await pointOf(page, '[data-card-id="card-1-0"]', 30, 20);
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-0"]'), [over], {
      release: false,
    });
    await page.keyboard.press("Escape");
    await page.waitForTimeout(400);
    await page.mouse.up();
    const visible = () => page.$eval(".shell", (shell) => shell.classList.contains("visible"));
    expect(await drawnCards(page)).toEqual([
      ["card-0-0", "card-0-1", "card-0-2"],
      ["card-1-0"],
      [],
    ]);
    expect(await page.locator(".sortable-copy").count()).toBe(0);
    expect(await visible()).toBe(true);
    await page.keyboard.press("Escape");
    expect(await visible()).toBe(false);
  });

  it("the window losing the focus drops the card where its slot is; the next press starts afresh", async () => {
    const page = await open();
    const over = await pointOf(page, '[data-card-id="card-1-0"]', 30, 20);
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-0"]'), [over], {
      release: false,
    });
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await page.waitForTimeout(400);
    await page.mouse.up();
    expect(await drawnCards(page)).toEqual([
      ["card-0-1", "card-0-2"],
      ["card-0-0", "card-1-0"],
      [],
    ]);
    expect(await page.locator(".sortable-copy").count()).toBe(0);
    // The overlay comes back; a new drag works as the first did.
    await page.evaluate(() => document.querySelector(".shell")!.classList.add("visible"));
    const empty = await pointOf(page, '[data-column-id="col-2"] .card-list');
    await dragMouse(page, await pointOf(page, '[data-card-id="card-0-1"]'), [empty]);
    expect((await drawnCards(page))[2]).toEqual(["card-0-1"]);
  });
});

describe("moving by keys", () => {
  const spoken = (page: Page) =>
    page.$eval(".sortable-announcement[aria-live='polite']", (region) => region.textContent);

  it("Enter picks a card up and Enter puts it down: nothing changes, the column follows the board", async () => {
    const page = await open();
    await page.locator('[data-card-id="card-0-1"]').focus();
    await page.keyboard.press("Enter");
    expect(await spoken(page)).toBe(
      "Started dragging item Call Anna. Use the arrow keys to move it within its list " +
        "Cards in Todo, or tab to another list in order to move the item into it",
    );
    await page.keyboard.press("Enter");
    expect(await spoken(page)).toBe("Stopped dragging item Call Anna");
    expect(await drawnCards(page)).toEqual([
      ["card-0-0", "card-0-1", "card-0-2"],
      ["card-1-0"],
      [],
    ]);
    await page.locator('[data-column-id="col-0"] .add-btn').click();
    await expect.poll(async () => (await drawnCards(page))[0].length).toBe(4);
  });

  it("arrows move one place at a time and Tab carries the card to the next list, saying so", async () => {
    const page = await open();
    await page.locator('[data-card-id="card-0-0"]').focus();
    await page.keyboard.press(" ");
    await page.keyboard.press("ArrowDown");
    expect(await spoken(page)).toBe("Moved item Buy milk to position 2 in the list Cards in Todo");
    await page.keyboard.press("ArrowRight");
    expect(await drawnCards(page)).toEqual([
      ["card-0-1", "card-0-2", "card-0-0"],
      ["card-1-0"],
      [],
    ]);
    await page.keyboard.press("Tab");
    expect(await spoken(page)).toBe(
      "Moved item Buy milk to the beginning of the list Cards in Doing",
    );
    await page.keyboard.press("Tab");
    await page.keyboard.press("Shift+Tab");
    expect(await spoken(page)).toBe("Moved item Buy milk to the end of the list Cards in Doing");
    await expect
      .poll(() => page.evaluate(() => (document.activeElement as HTMLElement).dataset.cardId))
      .toBe("card-0-0");
    // Escape puts it down, and the overlay hides as Escape always makes it.
    await page.keyboard.press("Escape");
    expect(await spoken(page)).toBe("Stopped dragging item Buy milk");
    expect(await drawnCards(page)).toEqual([
      ["card-0-1", "card-0-2"],
      ["card-1-0", "card-0-0"],
      [],
    ]);
    expect(await storedCards(page)).toEqual({
      "col-0": ["card-0-1@0", "card-0-2@1"],
      "col-1": ["card-1-0@0", "card-0-0@1"],
    });
    expect(await page.$eval(".shell", (shell) => shell.classList.contains("visible"))).toBe(false);
  });

  // Card 0-0 is held one place down ([0-1, 0-0, 0-2]) when the click comes; then a key.
  it.each([
    {
      what: "a click on another card of its list",
      on: "card-0-2",
      held: "card-0-2",
      key: "ArrowUp",
      after: [["card-0-1", "card-0-2", "card-0-0"], ["card-1-0"], []],
    },
    {
      what: "a click on a card of another list",
      on: "card-1-0",
      held: "card-1-0",
      key: "Tab",
      after: [["card-0-1", "card-0-0", "card-0-2"], [], ["card-1-0"]],
    },
    {
      what: "a tap on a card of another list",
      on: "card-1-0",
      touch: true,
      held: "card-1-0",
      key: "Tab",
      after: [["card-0-1", "card-0-0", "card-0-2"], [], ["card-1-0"]],
    },
    {
      what: "a click on a column's header",
      on: "col-1",
      held: null,
      key: "ArrowUp",
      after: [["card-0-1", "card-0-0", "card-0-2"], ["card-1-0"], []],
    },
  ])(
    "$what while a card is held: it is put down, and a card hit is picked up instead",
    async (test) => {
      const page = await openPage({
        board: threeColumns(),
        viewport: { width: 1280, height: 800 },
        hasTouch: !!test.touch,
      });
      await page.locator('[data-card-id="card-0-0"]').focus();
      await page.keyboard.press("Enter");
      await page.keyboard.press("ArrowDown");
      const target = test.on.startsWith("col")
        ? `[data-column-id="${test.on}"] .column-header`
        : `[data-card-id="${test.on}"]`;
      const at = await pointOf(page, target, 40, 20);
      if (test.touch) await page.touchscreen.tap(at.x, at.y);
      else await page.mouse.click(at.x, at.y);
      await page.waitForTimeout(300);
      // The click that picks a card up opens no editor.
      expect(await page.locator("textarea.card-editor").count()).toBe(0);
      expect(await spoken(page)).toBe(
        test.held
          ? `Started dragging item ${cardNames[test.held]}. Use the arrow keys to move it within ` +
              `its list ${listNames[test.held]}, or tab to another list in order to move the item into it`
          : "Stopped dragging item Buy milk",
      );
      if (test.held) {
        const focused = () =>
          page.evaluate(() => (document.activeElement as HTMLElement).dataset.cardId);
        expect(await focused()).toBe(test.held);
      }
      await page.keyboard.press(test.key);
      expect(await drawnCards(page)).toEqual(test.after);
      expect(await storedCards(page)).toEqual(
        Object.fromEntries(
          test.after.flatMap((cards, column) =>
            cards.length ? [[`col-${column}`, cards.map((card, order) => `${card}@${order}`)]] : [],
          ),
        ),
      );
    },
  );

  it.each([
    { key: "Tab", card: "card-2-0", text: "Ship it", said: "last list Cards in Done" },
    { key: "Shift+Tab", card: "card-0-0", text: "Buy milk", said: "first list Cards in Todo" },
  ])(
    "$key with no list beyond keeps the card held and focused; Enter then puts it down whole",
    async ({ key, card, text, said }) => {
      const board = boardOf(
        ["Todo", "Doing", "Done"],
        [["Buy milk", "Call Anna"], ["Write report"], ["Ship it"]],
      );
      const page = await open(board);
      const focused = () =>
        page.evaluate(() => (document.activeElement as HTMLElement).dataset.cardId);
      await page.locator(`[data-card-id="${card}"]`).focus();
      await page.keyboard.press("Enter");
      await page.keyboard.press(key);
      expect(await spoken(page)).toBe(`Item ${text} is already in the ${said}`);
      expect(await focused()).toBe(card);
      await page.keyboard.press("Enter");
      expect(await spoken(page)).toBe(`Stopped dragging item ${text}`);
      expect(await page.locator(`[data-card-id="${card}"]`).count()).toBe(1);
      // The next Enter picks a card up again.
      await page.locator('[data-card-id="card-1-0"]').focus();
      await page.keyboard.press("Enter");
      expect(await spoken(page)).toMatch(/^Started dragging item Write report\./);
    },
  );

  it("a card held by keys looks lifted, also once carried to another list, until put down", async () => {
    const page = await open();
    const look = (id: string) =>
      page.$eval(`[data-card-id="${id}"]`, (card) => {
        const style = getComputedStyle(card);
        return { shadow: style.boxShadow.includes("0px 12px 32px"), scaled: style.transform };
      });
    const flat = await look("card-0-0");
    expect(flat).toEqual({ shadow: false, scaled: "none" });
    await page.locator('[data-card-id="card-0-0"]').focus();
    await page.keyboard.press("Enter");
    await expect
      .poll(() => look("card-0-0"))
      .toEqual({ shadow: true, scaled: "matrix(1.03, 0, 0, 1.03, 0, 0)" });
    await page.keyboard.press("Tab");
    await expect
      .poll(() => page.locator('[data-column-id="col-1"] [data-card-id="card-0-0"]').count())
      .toBe(1);
    await expect
      .poll(() => look("card-0-0"))
      .toEqual({ shadow: true, scaled: "matrix(1.03, 0, 0, 1.03, 0, 0)" });
    await page.keyboard.press("Enter");
    await expect.poll(() => look("card-0-0")).toEqual(flat);
  });

  it("Escape leaving a card's editor gives the focus back to the card", async () => {
    const page = await open();
    await page.locator('[data-card-id="card-0-1"]').click();
    // The editor takes the focus a frame after it is drawn; a loaded machine draws late.
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.matches("textarea.card-editor")))
      .toBe(true);
    await page.keyboard.press("Escape");
    await expect
      .poll(() => page.evaluate(() => (document.activeElement as HTMLElement).dataset.cardId))
      .toBe("card-0-1");
    expect(await page.$eval(".shell", (shell) => shell.classList.contains("visible"))).toBe(true);
  });

  it("Tab never stops on the columns row, whose columns move only by their grip", async () => {
    const page = await open();
    await page.locator(".shell").focus();
    const stops: string[] = [];
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press("Tab");
      stops.push(await page.evaluate(() => document.activeElement!.className));
    }
    expect(stops).toContain("card-list sortable-list sortable-enabled");
    expect(stops.filter((stop) => stop.includes("columns-row"))).toEqual([]);
  });

  it("while a card is held, a key aimed at its delete button deletes nothing", async () => {
    const page = await open();
    await page.locator('[data-card-id="card-0-0"]').focus();
    await page.keyboard.press("Enter");
    await page.locator('[data-card-id="card-0-0"] .delete-btn-inline').focus();
    await page.keyboard.press("Enter");
    expect(await page.locator('[data-card-id="card-0-0"]').count()).toBe(1);
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.cardId)).toBe(
      "card-0-0",
    );
    await page.keyboard.press("ArrowDown");
    expect(await drawnCards(page)).toEqual([
      ["card-0-1", "card-0-0", "card-0-2"],
      ["card-1-0"],
      [],
    ]);
  });

  it("a press on another card that drags while one is held is a plain drag and picks nothing up", async () => {
    const page = await open();
    await page.locator('[data-card-id="card-0-0"]').focus();
    await page.keyboard.press("Enter");
    const from = await pointOf(page, '[data-card-id="card-1-0"]', 40, 20);
    const into = await pointOf(page, '[data-column-id="col-2"] .card-list');
    await dragMouse(page, from, [into]);
    expect(await spoken(page)).toBe("Stopped dragging item Buy milk");
    await page.keyboard.press("ArrowDown");
    expect(await drawnCards(page)).toEqual([
      ["card-0-0", "card-0-1", "card-0-2"],
      [],
      ["card-1-0"],
    ]);
  });

  it("lists describe themselves; the columns row as disabled until its grip is pressed", async () => {
    const page = await open();
    const description = (selector: string) =>
      page.$eval(
        selector,
        (list) => document.getElementById(list.getAttribute("aria-describedby")!)?.textContent,
      );
    expect(await description(".card-list")).toBe(
      "Tab to one the items and press space-bar or enter to start dragging it",
    );
    expect(await description(".columns-row")).toBe("This is a disabled drag and drop list");
  });
});

describe("columns", () => {
  it("dragged by its grip, the third of four columns becomes the first", async () => {
    const page = await open(boardOf(["A", "B", "C", "D"], [["a"], ["b"], ["c"], ["d"]]));
    const grip = await pointOf(page, '[data-column-id="col-2"] .column-drag-handle');
    const first = await pointOf(page, '[data-column-id="col-0"]', 20, 200);
    await dragMouse(page, grip, [{ x: first.x, y: grip.y }], { release: false });
    await screenshot(page, "column-drag-in-flight");
    await page.mouse.up();
    await page.waitForTimeout(400);
    const order = await page.$$eval(".column", (columns) =>
      columns.map((column) => (column as HTMLElement).dataset.columnId),
    );
    expect(order).toEqual(["col-2", "col-0", "col-1", "col-3"]);
    await page.waitForTimeout(600);
    const stored = await page.evaluate(
      () => JSON.parse(localStorage.getItem("kestro-board")!) as Board,
    );
    expect(Object.fromEntries(stored.columns.map((column) => [column.id, column.order]))).toEqual({
      "col-2": 0,
      "col-0": 1,
      "col-1": 2,
      "col-3": 3,
    });
  });

  it("dragged by a finger on its grip, a column moves as it does by mouse", async () => {
    const page = await openPage({
      board: boardOf(["A", "B", "C", "D"], [["a"], ["b"], ["c"], ["d"]]),
      viewport: { width: 1280, height: 800 },
      hasTouch: true,
    });
    const grip = await pointOf(page, '[data-column-id="col-2"] .column-drag-handle');
    const first = await pointOf(page, '[data-column-id="col-0"]', 20, 200);
    await touchDrag(page, grip, { x: first.x, y: grip.y }, { holdMs: 300 });
    await page.waitForTimeout(400);
    const order = await page.$$eval(".column", (columns) =>
      columns.map((column) => (column as HTMLElement).dataset.columnId),
    );
    expect(order).toEqual(["col-2", "col-0", "col-1", "col-3"]);
  });

  it("a grip press released in place leaves columns undraggable but from the grip", async () => {
    const page = await open();
    const grip = await pointOf(page, '[data-column-id="col-1"] .column-drag-handle');
    await page.mouse.click(grip.x, grip.y);
    const header = await pointOf(page, '[data-column-id="col-1"] .count');
    await dragMouse(page, header, [{ x: header.x - 400, y: header.y }], { release: false });
    expect(await page.locator(".sortable-copy").count()).toBe(0);
    await page.mouse.up();
    expect(await page.locator(".columns-row.sortable-enabled").count()).toBe(0);
  });
});

describe("auto-scroll", () => {
  it("held 10 px above the bottom of an overflowing list, the list scrolls down", async () => {
    const texts = Array.from({ length: 40 }, (_, i) => `card ${i}`);
    const page = await open(boardOf(["Long", "Other"], [texts, ["x"]]), {
      width: 900,
      height: 600,
    });
    const list = page.locator('[data-column-id="col-0"] .card-list');
    const box = (await list.boundingBox())!;
    const from = await pointOf(page, '[data-card-id="card-0-0"]');
    await dragMouse(page, from, [{ x: from.x, y: box.y + box.height - 10 }], { release: false });
    // The scroll position at each of a few frames.
    const steps = await list.evaluate(
      (element) =>
        new Promise<number[]>((resolve) => {
          const seen: number[] = [];
          const sample = () => {
            seen.push(element.scrollTop);
            if (seen.length < 6) requestAnimationFrame(sample);
            else resolve(seen.slice(1).map((top, i) => top - seen[i]));
          };
          requestAnimationFrame(sample);
        }),
    );
    await page.mouse.up();
    expect(steps).toEqual([20, 20, 20, 20, 20]);
  });
});
