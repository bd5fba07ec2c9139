// Floating cards in a real browser with real pointer input: moving, resizing, stacking, editing
// and where new cards appear. Runs against the built dist/.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Board, Card } from "../../ui/model/types";
import { boardOf, screenshot, touchDrag, useBoardPages } from "./support/harness";

const openPage = useBoardPages();

// 1000 × 800: a fraction of 0.1 is 100 px across and 80 px down.
const viewport = { width: 1000, height: 800 };

type Place = Pick<Card, "freeformX" | "freeformY" | "freeformWidth" | "freeformHeight"> & {
  freeformZ?: number;
};

/** Columns A and B; the cards of column A placed as given, in that stored sequence. */
function board(places: Place[]): Board {
  const base = boardOf(["A", "B"], [places.map((_, i) => `note ${i}`), []]);
  base.cards = base.cards.map((card, i) => ({ ...card, ...places[i] }));
  return base;
}

// Inside column A (its area runs from 48 to 490 px across).
const inA: Place = { freeformX: 0.1, freeformY: 0.25, freeformWidth: 0.2, freeformHeight: 0.1 };

async function open(places: Place[] = [inA], paddingV = 0): Promise<Page> {
  return openPage({
    board: board(places),
    settings: { mode: "freeform", paddingH: 0, paddingV },
    viewport,
  });
}

const card = (page: Page, i = 0) => page.locator(`.ff-card[data-card-id="card-0-${i}"]`);
const box = async (page: Page, i = 0) => (await card(page, i).boundingBox())!;
const count = (page: Page, column: number) =>
  page.locator(".column").nth(column).locator(".count").textContent();
const zOf = (page: Page, i = 0) => card(page, i).evaluate((e) => getComputedStyle(e).zIndex);
const editorFocused = (page: Page) =>
  page.evaluate(() => document.activeElement?.classList.contains("editor") ?? false);

/** Presses at (x, y), moves by (dx, dy) in `steps` pointer moves, releases. */
async function drag(page: Page, x: number, y: number, dx: number, dy: number, steps = 4) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps });
  await page.mouse.up();
}

/** A point on a card's body, clear of its handles and buttons. */
const bodyPoint = async (page: Page, i = 0) => {
  const b = await box(page, i);
  return { x: b.x + 40, y: b.y + b.height / 2 };
};

describe("the freeform layer", () => {
  it("draws every card at its fractions of the window, and again when the window changes", async () => {
    const page = await open([inA, {}]);
    expect(await box(page, 0)).toEqual({ x: 100, y: 200, width: 200, height: 80 });
    // A card without a place: 0.05, 0.1, 0.12 × 0.08 of the window, stacking level 1.
    expect(await box(page, 1)).toEqual({ x: 50, y: 80, width: 120, height: 64 });
    expect(await zOf(page, 1)).toBe("1");
    // The columns stay as areas: header, an empty zone, the add button.
    expect(await page.locator(".column .freeform-zone").count()).toBe(2);
    expect(await page.locator(".freeform-zone .ff-card").count()).toBe(0);
    await screenshot(page, "freeform-board");
    await page.setViewportSize({ width: 1200, height: 600 });
    await expect.poll(() => box(page, 0)).toEqual({ x: 120, y: 150, width: 240, height: 60 });
  });
});

describe("stacking", () => {
  it("no card, however high its number, lies above the settings panel", async () => {
    const page = await open([{ ...inA, freeformX: 0.4, freeformY: 0.4, freeformZ: 5000 }]);
    await page.getByLabel("Settings").click();
    await page.locator(".settings-panel").waitFor();
    const hit = await page.evaluate(
      () => document.elementFromPoint(500, 360)?.closest(".settings-panel, .ff-card")?.className,
    );
    expect(hit).toContain("settings-panel");
  });
});

describe("moving", () => {
  it.each([
    { dx: 2, dy: 1, moves: false },
    { dx: 3, dy: 1, moves: true },
  ])("a press moved $dx,$dy px and released moves the card: $moves", async ({ dx, dy, moves }) => {
    const page = await open([inA, { ...inA, freeformX: 0.5, freeformZ: 5 }]);
    const { x, y } = await bodyPoint(page, 0);
    const before = await box(page, 0);
    await drag(page, x, y, dx, dy, 1);
    const after = await box(page, 0);
    expect(after.x - before.x).toBe(moves ? dx : 0);
    expect(after.y - before.y).toBe(moves ? dy : 0);
    // Raised above the other card only by a move; the click that ends it opens no editor.
    expect(await zOf(page, 0)).toBe(moves ? "6" : "1");
    expect(await card(page, 0).locator(".editor").count()).toBe(moves ? 0 : 1);
  });

  it("the click that ends a move opens nothing; a click 250 ms later opens the editor", async () => {
    const page = await open();
    const { x, y } = await bodyPoint(page);
    await drag(page, x, y, 30, 20);
    await page.mouse.click(x + 30, y + 20);
    expect(await card(page).locator(".editor").count()).toBe(0);
    await page.waitForTimeout(250);
    await page.mouse.click(x + 30, y + 20);
    await expect.poll(() => editorFocused(page)).toBe(true);
  });

  it("over column B highlights B and, released there, makes the card one of B's", async () => {
    const page = await open();
    const { x, y } = await bodyPoint(page);
    await page.mouse.move(x, y);
    await page.mouse.down();
    // Past the threshold, then one jump that leaves the card far behind the pointer.
    await page.mouse.move(x + 5, y);
    await page.mouse.move(x + 500, y);
    const highlighted = () =>
      page.$$eval(".column.drop-highlight", (columns) =>
        columns.map((column) => column.querySelector(".title")!.textContent),
      );
    expect(await highlighted()).toEqual(["B"]);
    expect((await box(page)).x).toBe(600);
    await page.mouse.up();
    expect(await highlighted()).toEqual([]);
    expect([await count(page, 0), await count(page, 1)]).toEqual(["0", "1"]);
  });

  it("released over no column, the card keeps its column", async () => {
    // With 15 % padding above and below, the columns end 120 px above the window's bottom.
    const page = await open([inA], 15);
    const { x, y } = await bodyPoint(page);
    await drag(page, x, y, 500, 480);
    expect((await box(page)).y).toBe(680);
    expect([await count(page, 0), await count(page, 1)]).toEqual(["1", "0"]);
  });

  it("moved far to the left, 30 px of the card stay on screen", async () => {
    const page = await open();
    const { x, y } = await bodyPoint(page);
    await drag(page, x, y, -1000, 0);
    const after = await box(page);
    expect(after.x + after.width).toBe(30);
  });

  it("a moved card stays on top of the cards it was dragged over", async () => {
    const page = await open([inA, { ...inA, freeformX: 0.3, freeformZ: 3 }]);
    const { x, y } = await bodyPoint(page, 0);
    await drag(page, x, y, 150, 0);
    // The middle of the overlap belongs to the moved card.
    const hit = await page.evaluate(() =>
      document.elementFromPoint(400, 240)?.closest(".ff-card")?.getAttribute("data-card-id"),
    );
    expect(hit).toBe("card-0-0");
  });
});

describe("resizing", () => {
  /**
   * Drags the handle of class `handle` by (dx, dy), pressed at its middle; the bottom-right one at
   * its outer corner, as "Add card" covers most of it.
   */
  async function resize(page: Page, handle: string, dx: number, dy: number) {
    const b = (await card(page).locator(`.${handle}`).boundingBox())!;
    const [x, y] =
      handle === "rse"
        ? [b.x + b.width - 2, b.y + b.height - 2]
        : [b.x + b.width / 2, b.y + b.height / 2];
    await drag(page, x, y, dx, dy);
  }

  // The card starts at 100, 200 and measures 200 × 80.
  it.each([
    { handle: "rw", dx: 50, dy: 0, after: { x: 150, y: 200, width: 150, height: 80 } },
    { handle: "rw", dx: 150, dy: 0, after: { x: 180, y: 200, width: 120, height: 80 } },
    { handle: "rn", dx: 0, dy: 50, after: { x: 100, y: 220, width: 200, height: 60 } },
    { handle: "rsw", dx: 30, dy: 40, after: { x: 130, y: 200, width: 170, height: 120 } },
    { handle: "rse", dx: -40, dy: 20, after: { x: 100, y: 200, width: 160, height: 100 } },
  ])("from $handle by $dx,$dy px", async ({ handle, dx, dy, after }) => {
    const page = await open();
    await resize(page, handle, dx, dy);
    expect(await box(page)).toEqual(after);
    // A resize neither raises the card nor opens its editor.
    expect(await zOf(page)).toBe("1");
    expect(await card(page).locator(".editor").count()).toBe(0);
  });

  it("a card mid-resize shows its active look; the corner mark shows under the pointer", async () => {
    const page = await open();
    const mark = card(page).locator(".rse");
    const opacity = () => mark.evaluate((e) => getComputedStyle(e, "::after").opacity);
    expect(await opacity()).toBe("0");
    const b = (await card(page).locator(".rsw").boundingBox())!;
    await page.mouse.move(b.x + 10, b.y + 10);
    await page.mouse.down();
    await page.mouse.move(b.x - 40, b.y + 60, { steps: 3 });
    expect(await card(page).getAttribute("class")).toBe("ff-card active");
    await expect.poll(opacity).toBe("0.3");
    await screenshot(page, "freeform-mid-resize");
    await page.mouse.up();
    expect(await card(page).getAttribute("class")).toBe("ff-card");
  });
});

describe("new cards", () => {
  it.each([
    { where: "empty overlay space", x: 24, y: 400 },
    { where: "a column's zone", x: 700, y: 300 },
  ])("a double click on $where makes a card there, open for typing", async ({ x, y }) => {
    const page = await open();
    await page.mouse.dblclick(x, y);
    const made = page.locator(".ff-card").nth(1);
    await expect.poll(() => editorFocused(page)).toBe(true);
    const b = (await made.boundingBox())!;
    expect([b.x + b.width / 2, b.y + b.height / 2].map(Math.round)).toEqual([x, y]);
    await page.keyboard.type("typed");
    expect(await made.locator(".editor").inputValue()).toBe("typed");
  });

  it("a column's add button makes a card over the column, open for typing", async () => {
    const page = await open();
    await page.locator(".column").nth(1).locator(".add-btn").click();
    await expect.poll(() => editorFocused(page)).toBe(true);
    expect(await count(page, 1)).toBe("1");
  });

  it('"Add card" puts the new card 30 px right of and below its source, on top', async () => {
    const page = await open([inA, { ...inA, freeformY: 0.5, freeformZ: 7 }]);
    await card(page).hover();
    await card(page).getByLabel("Add card").click();
    await expect.poll(() => editorFocused(page)).toBe(true);
    const made = page.locator(".ff-card").nth(2);
    expect(await made.boundingBox()).toEqual({ x: 130, y: 230, width: 200, height: 80 });
    expect(await made.evaluate((e) => getComputedStyle(e).zIndex)).toBe("8");
  });
});

describe("editing", () => {
  it("the editor fills the card and scrolls itself; Escape ends it and the overlay stays", async () => {
    const page = await open();
    await card(page).click();
    await expect.poll(() => editorFocused(page)).toBe(true);
    await page.keyboard.type("one\ntwo\nthree\nfour\nfive\nsix\nseven");
    const editor = card(page).locator(".editor");
    const sizes = await editor.evaluate((e) => ({
      scrolls: e.scrollHeight > e.clientHeight,
      height: e.getBoundingClientRect().height,
    }));
    // 80 px less the body's 10 px top and bottom padding.
    expect(sizes).toEqual({ scrolls: true, height: 60 });
    expect((await box(page)).height).toBe(80);
    await page.keyboard.press("Escape");
    expect(await editor.count()).toBe(0);
    expect(await page.locator(".shell.visible").count()).toBe(1);
    expect(await card(page).locator(".content").textContent()).toContain("seven");
  });

  it("a right click opens the card's menu at the pointer, above a card stacked high", async () => {
    // The second card, stacked far higher, starts at 200 px across.
    const page = await open([inA, { ...inA, freeformX: 0.2, freeformZ: 5000 }]);
    await page.mouse.click(150, 240, { button: "right" });
    const menu = (await page.locator(".context-menu").boundingBox())!;
    expect({ x: menu.x, y: menu.y }).toEqual({ x: 150, y: 240 });
    // Over the other card, the menu takes the click.
    const dup = (await page.getByText("Duplicate").boundingBox())!;
    expect(dup.x + dup.width).toBeGreaterThan(250);
    await page.mouse.click(250, dup.y + dup.height / 2);
    expect(await page.locator(".ff-card").count()).toBe(3);
    expect(await page.locator(".context-menu").count()).toBe(0);
  });
});

describe("switching to freeform", () => {
  it("every card of a column longer than the window can be grabbed afterwards", async () => {
    const texts = Array.from({ length: 14 }, (_, i) => `note ${i}`);
    const page = await openPage({ board: boardOf(["A", "B"], [texts, ["b"]]), viewport });
    await page.getByRole("button", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.getByRole("tab", { name: "Appearance" }).click();
    await dialog
      .getByRole("group", { name: "Layout mode" })
      .getByRole("button", { name: "Freeform" })
      .click();
    await page.keyboard.press("Escape");
    await page.locator(".ff-card").first().waitFor();
    // What a press at a point 15 px inside each card's top left corner on screen takes hold of.
    const hit = await page.$$eval(".ff-card", (cards) =>
      cards.map((card) => {
        const rect = card.getBoundingClientRect();
        const x = Math.max(rect.left, 0) + 15;
        const y = Math.max(rect.top, 0) + 15;
        const under = document.elementFromPoint(x, y)?.closest<HTMLElement>(".ff-card");
        return `${(card as HTMLElement).dataset.cardId} ${y < innerHeight ? under?.dataset.cardId : "off screen"}`;
      }),
    );
    expect(hit).toEqual(
      [...texts.map((_, i) => `card-0-${i}`), "card-1-0"].map((id) => `${id} ${id}`),
    );
  });
});

describe("a finger on a floating card", () => {
  it("drags it by its body as the mouse does", async () => {
    const page = await openPage({
      board: board([inA]),
      settings: { mode: "freeform", paddingH: 0, paddingV: 0 },
      viewport,
      hasTouch: true,
    });
    const from = await bodyPoint(page);
    await touchDrag(page, from, { x: from.x + 200, y: from.y + 100 });
    await expect.poll(() => box(page)).toEqual({ x: 300, y: 300, width: 200, height: 80 });
  });

  it("shows the grab cursor over its body", async () => {
    const page = await open();
    expect(
      await card(page)
        .locator(".body")
        .evaluate((e) => getComputedStyle(e).cursor),
    ).toBe("grab");
  });
});
