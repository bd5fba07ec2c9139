// The board in a real browser: layout, pointer rules that need real geometry, and the page's
// content security policy. Runs against the built dist/.
import { describe, expect, it } from "vitest";
import { boardOf, coveredBy, screenshot, type BoardPage, useBoardPages } from "./support/harness";

const openPage = useBoardPages();

async function open(
  board = boardOf(
    ["Todo", "Doing", "Done"],
    [["Buy milk", "Call Anna\nabout the trip"], ["Write report"], ["Ship it"]],
  ),
  viewport = { width: 1280, height: 800 },
  settings = {},
) {
  return openPage({ board, settings, viewport });
}

const shellVisible = (page: BoardPage["page"]) =>
  page.$eval(".shell", (shell) => shell.classList.contains("visible"));

// With no horizontal padding a lone column's list is the window less the 48px left margin, the
// 16px gap, the 36px sidebar, the column's two 1px borders and the list's 10px paddings: 122px.
describe("card list grid", () => {
  it.each([
    { inner: 536, tracks: "263px 263px" },
    { inner: 420, tracks: "205px 205px" },
  ])("an inner width of $inner px gives the tracks $tracks", async ({ inner, tracks }) => {
    const page = await open(
      boardOf(["Only"], [["a", "b", "c"]]),
      { width: inner + 122, height: 600 },
      {
        paddingH: 0,
      },
    );
    const list = await page.$eval(".card-list", (element) => ({
      inner: element.clientWidth - 20,
      tracks: getComputedStyle(element).gridTemplateColumns,
    }));
    expect(list).toEqual({ inner, tracks });
  });

  // Eight columns on a full-HD screen are about 197px wide: the cards and their corner buttons must
  // stay inside the column, never cut at its edge behind a sideways scroll bar.
  it.each([
    { width: 1920, columns: 8 },
    { width: 1000, columns: 8 },
  ])(
    "$columns columns at $width px: every card and its buttons fit its column",
    async ({ width, columns }) => {
      const titles = Array.from({ length: columns }, (_, i) => `Column ${i + 1}`);
      const cards = titles.map((_, i) => (i % 2 ? [] : [`card in column ${i + 1}`]));
      const page = await open(boardOf(titles, cards), { width, height: 700 });
      const measured = await page.evaluate(() => {
        const inside = (inner: DOMRect, outer: DOMRect) =>
          inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
        const row = document.querySelector<HTMLElement>(".columns-row")!;
        return {
          cut: [...document.querySelectorAll<HTMLElement>(".column")].flatMap((column) => {
            const list = column.querySelector<HTMLElement>(".card-list")!;
            const bounds = list.getBoundingClientRect();
            const parts = [...list.querySelectorAll<HTMLElement>(".card, .card [aria-label]")];
            return [
              ...(list.scrollWidth > list.clientWidth ? ["list scrolls sideways"] : []),
              ...parts
                .filter((part) => !inside(part.getBoundingClientRect(), bounds))
                .map((part) => part.getAttribute("aria-label") ?? "card"),
            ].map((what) => `${column.textContent?.slice(0, 9)}: ${what}`);
          }),
          rowScrolls: row.scrollWidth > row.clientWidth,
          pageScrolls: document.documentElement.scrollWidth > window.innerWidth,
        };
      });
      expect(measured).toEqual({ cut: [], rowScrolls: false, pageScrolls: false });
    },
  );
});

describe("margins", () => {
  it("the horizontal padding sets the sides, the vertical one the top and bottom", async () => {
    const page = await open(undefined, { width: 1280, height: 800 }, { paddingH: 5, paddingV: 10 });
    const edges = await page.$eval(".board-layout", (element) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    });
    // 5 % of 1280 px is 64 px (plus the 48 px left margin); 10 % of 800 px is 80 px.
    expect(edges).toEqual({ left: 112, top: 80, right: 1216, bottom: 720 });
  });
});

describe("the start-up hint", () => {
  it.each([
    { width: 1366, height: 768 },
    { width: 1600, height: 900 },
    { width: 1920, height: 1080 },
  ])("at $width × $height it covers no column", async (size) => {
    const page = await open(undefined, size);
    await page.waitForTimeout(500);
    expect(await page.locator(".hint:not(.hint-hidden)").count()).toBe(1);
    expect(await coveredBy(page, ".hint", ".column")).toEqual([]);
  });
});

describe("background clicks", () => {
  it("a click on the background hides the overlay", async () => {
    const page = await open();
    await page.mouse.click(640, 10);
    expect(await shellVisible(page)).toBe(false);
  });

  it("a press on the background released on a column does not", async () => {
    const page = await open();
    const column = (await page.locator(".column").first().boundingBox())!;
    await page.mouse.move(640, 10);
    await page.mouse.down();
    await page.mouse.move(column.x + column.width / 2, column.y + column.height / 2, { steps: 5 });
    await page.mouse.up();
    expect(await shellVisible(page)).toBe(true);
  });
});

describe("cards", () => {
  it.each([
    { dx: 3, dy: 2, opens: true },
    { dx: 4, dy: 2, opens: false },
  ])(
    "a press moved $dx,$dy px before its release opens the editor: $opens",
    async ({ dx, dy, opens }) => {
      const page = await open();
      const card = page.locator(".card").first();
      const box = (await card.boundingBox())!;
      const x = box.x + 30;
      const y = box.y + 30;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx, y + dy, { steps: 3 });
      await page.mouse.up();
      await page.waitForTimeout(50);
      expect(await card.locator("textarea").count()).toBe(opens ? 1 : 0);
    },
  );

  it("a double click below the last card adds one and opens it for typing", async () => {
    const page = await open();
    await screenshot(page, "board");
    const list = page.locator(".column").first().locator(".card-list");
    const box = (await list.boundingBox())!;
    await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height - 20);
    await expect.poll(() => list.locator(".card").count()).toBe(3);
    const editor = list.locator(".card").nth(2).locator("textarea.card-editor");
    await expect.poll(() => editor.evaluate((e) => e === document.activeElement)).toBe(true);
    await page.keyboard.type("Fresh note\nwith two lines");
    expect(await page.locator(".column").first().locator(".count").textContent()).toBe("3");
    await screenshot(page, "card-in-edit");
    // The editor grows with its text instead of scrolling.
    expect(await editor.evaluate((e) => e.scrollHeight <= e.clientHeight)).toBe(true);
  });

  it("the editor fits its text as lines come and go", async () => {
    const page = await open();
    const card = page.locator(".card").first();
    await card.click();
    const editor = card.locator("textarea.card-editor");
    await expect.poll(() => editor.evaluate((e) => e === document.activeElement)).toBe(true);
    const height = () => editor.evaluate((e) => e.getBoundingClientRect().height);
    const oneLine = await height();
    await page.keyboard.type("\nsecond line\nthird line");
    const threeLines = await height();
    expect(threeLines).toBeGreaterThan(oneLine * 2);
    expect(await editor.evaluate((e) => e.scrollHeight <= e.clientHeight)).toBe(true);
    for (let i = 0; i < "\nthird line".length; i++) await page.keyboard.press("Backspace");
    const twoLines = await height();
    expect(twoLines).toBeLessThan(threeLines);
    expect(twoLines).toBeGreaterThan(oneLine);
  });

  it("a right click near the right edge opens the menu partly outside the window", async () => {
    const page = await open();
    const card = page.locator(".column").last().locator(".card").first();
    const box = (await card.boundingBox())!;
    const x = box.x + box.width - 4;
    const y = box.y + 10;
    await page.mouse.click(x, y, { button: "right" });
    const menu = (await page.locator(".context-menu").boundingBox())!;
    expect(Math.abs(menu.x - x)).toBeLessThanOrEqual(1);
    expect(menu.x + menu.width).toBeGreaterThan(1280);
    await screenshot(page, "menu-open");
    // The backdrop lies over the card: it no longer counts as hovered, so its buttons hide.
    await page.mouse.move(x - 40, y + 20);
    await expect
      .poll(() =>
        card
          .locator(".action-btn")
          .first()
          .evaluate((e) => getComputedStyle(e).getPropertyValue("--action-alpha")),
      )
      .toBe("0");
    // A click on the backdrop closes the menu and leaves the overlay up.
    await page.mouse.click(640, 10);
    expect(await page.locator(".context-menu").count()).toBe(0);
    expect(await shellVisible(page)).toBe(true);
  });
});
