// Undo and redo in a real browser: the keys, the notice after a delete, and one step per action
// in both layout modes. Runs against the built dist/.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Board } from "../../ui/model/types";
import { boardOf, useBoardPages } from "./support/harness";

const openPage = useBoardPages();

const startBoard = () =>
  boardOf(["Todo", "Done"], [["Buy milk", "Call Anna", "Pay rent"], ["Ship it"]]);

async function open(settings = {}, board: Board = startBoard()): Promise<Page> {
  return openPage({ board, settings, viewport: { width: 1280, height: 800 } });
}

/** The cards side by side, each at its own place. */
function floating(): Board {
  const board = startBoard();
  board.cards = board.cards.map((card, i) => ({
    ...card,
    freeformX: 0.05 + i * 0.2,
    freeformY: 0.25,
    freeformWidth: 0.15,
    freeformHeight: 0.1,
  }));
  return board;
}

/** The ids of each column's cards as drawn, left to right. */
const drawnCards = (page: Page) =>
  page.$$eval(".column", (columns) =>
    columns.map((column) =>
      [...column.querySelectorAll<HTMLElement>("[data-card-id]")].map((c) => c.dataset.cardId),
    ),
  );

/** The stored board, once the deferred save has written it. */
async function stored(page: Page): Promise<Board> {
  await page.waitForTimeout(600);
  return page.evaluate(() => JSON.parse(localStorage.getItem("kestro-board")!) as Board);
}

const announced = (page: Page) =>
  page.$eval(".sortable-announcement", (region) => region.textContent);
const noticeTexts = (page: Page) => page.locator(".notice .notice-text").allTextContents();

async function deleteCard(page: Page, id: string) {
  const card = page.locator(`[data-card-id="${id}"]`);
  await card.hover();
  await card.locator("[aria-label='Delete card']").click();
}

describe("Ctrl+Z and its redo keys", () => {
  it("a card deleted with its × comes back at its place with its id, and redo deletes it again", async () => {
    const page = await open();
    const before = await stored(page);
    await deleteCard(page, "card-0-1");
    expect(await drawnCards(page)).toEqual([["card-0-0", "card-0-2"], ["card-1-0"]]);

    await page.keyboard.press("Control+z");
    expect(await drawnCards(page)).toEqual([["card-0-0", "card-0-1", "card-0-2"], ["card-1-0"]]);
    expect(await stored(page)).toEqual(before);
    expect(await announced(page)).toBe("Undone: Card deleted");

    await page.keyboard.press("Control+Shift+z");
    expect(await drawnCards(page)).toEqual([["card-0-0", "card-0-2"], ["card-1-0"]]);
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+y");
    expect(await drawnCards(page)).toEqual([["card-0-0", "card-0-2"], ["card-1-0"]]);
    expect(await announced(page)).toBe("Redone: Card deleted");
  });

  it("inside a card's editor Ctrl+Z is the field's: only the text changes", async () => {
    const page = await open();
    await deleteCard(page, "card-0-0");
    await page.locator('[data-card-id="card-1-0"]').click();
    const editor = page.locator("textarea.card-editor");
    await expect
      .poll(() => editor.evaluate((field) => field === document.activeElement))
      .toBe(true);
    // Nothing typed yet: the field has nothing to undo, and the board's delete stays.
    await page.keyboard.press("Control+z");
    expect(await drawnCards(page)).toEqual([["card-0-1", "card-0-2"], ["card-1-0"]]);
    await editor.press("End");
    await page.keyboard.type(" today");
    await expect.poll(() => editor.inputValue()).toBe("Ship it today");
    await page.keyboard.press("Control+z");
    await expect.poll(() => editor.inputValue()).toBe("Ship it");
    expect(await drawnCards(page)).toEqual([["card-0-1", "card-0-2"], ["card-1-0"]]);
    // Leaving the editor ends its step; the board's undo then takes back the delete.
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+z");
    expect(await drawnCards(page)).toEqual([["card-0-0", "card-0-1", "card-0-2"], ["card-1-0"]]);
    const texts = (await stored(page)).cards.map((card) => card.content);
    expect(texts).toEqual(["Buy milk", "Call Anna", "Pay rent", "Ship it"]);
  });

  it("a card carried by keys over several places is one step", async () => {
    const page = await open();
    const before = await stored(page);
    await page.locator('[data-card-id="card-0-0"]').focus();
    // Each step draws the held card where it now stands, and it takes the focus there again.
    const held = async () => ({
      drawn: await drawnCards(page),
      focused: await page.evaluate(() => (document.activeElement as HTMLElement).dataset.cardId),
    });
    for (const [key, drawn] of [
      [" ", [["card-0-0", "card-0-1", "card-0-2"], ["card-1-0"]]],
      ["ArrowDown", [["card-0-1", "card-0-0", "card-0-2"], ["card-1-0"]]],
      ["ArrowDown", [["card-0-1", "card-0-2", "card-0-0"], ["card-1-0"]]],
      [
        "Tab",
        [
          ["card-0-1", "card-0-2"],
          ["card-0-0", "card-1-0"],
        ],
      ],
    ] as const) {
      await page.keyboard.press(key);
      await expect.poll(held).toEqual({ drawn, focused: "card-0-0" });
    }
    await page.keyboard.press(" ");
    expect(await drawnCards(page)).toEqual([
      ["card-0-1", "card-0-2"],
      ["card-0-0", "card-1-0"],
    ]);
    await page.keyboard.press("Control+z");
    await expect
      .poll(() => drawnCards(page))
      .toEqual([["card-0-0", "card-0-1", "card-0-2"], ["card-1-0"]]);
    expect(await stored(page)).toEqual(before);
  });

  it("a floating card's move is one step", async () => {
    const board = floating();
    const page = await open({ mode: "freeform" }, board);
    const card = page.locator('.ff-card[data-card-id="card-0-0"]');
    const from = (await card.boundingBox())!;
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 640, from.y + 200, { steps: 6 });
    await page.mouse.up();
    expect((await card.boundingBox())!.x).toBeGreaterThan(from.x + 500);
    await page.keyboard.press("Control+z");
    expect(await card.boundingBox()).toEqual(from);
    expect((await stored(page)).cards[0]).toEqual(board.cards[0]);
  });
});

describe("the notice after a delete", () => {
  it("a column deleted with its cards comes back with them by its Undo", async () => {
    const page = await open();
    const before = await stored(page);
    const column = page.locator(".column").first();
    await column.locator(".column-header").hover();
    await column.locator("[aria-label='Delete column']").click();
    await column.locator("[aria-label='Confirm delete']").click();
    expect(await noticeTexts(page)).toEqual(["Column deleted with 3 cards"]);
    await page.locator(".notice .notice-btn", { hasText: "Undo" }).click();
    expect(await drawnCards(page)).toEqual([["card-0-0", "card-0-1", "card-0-2"], ["card-1-0"]]);
    expect(await noticeTexts(page)).toEqual([]);
    expect(await stored(page)).toEqual(before);
  });

  it("in mode freeform a deleted card comes back where it stood by the notice's Undo", async () => {
    const page = await open({ mode: "freeform" }, floating());
    const card = page.locator('.ff-card[data-card-id="card-0-1"]');
    const from = (await card.boundingBox())!;
    await card.hover();
    await card.locator("[aria-label='Delete card']").click();
    expect(await card.count()).toBe(0);
    expect(await noticeTexts(page)).toEqual(["Card deleted"]);
    await page.locator(".notice .notice-btn", { hasText: "Undo" }).click();
    expect(await card.boundingBox()).toEqual(from);
  });
});
