// What the board looks like where it is tight or tucked away: narrow column headers, the corner
// of two scroll bars, the card menu's colour mark, and an overlay that has been hidden.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Settings } from "../../ui/model/settings";
import type { Board } from "../../ui/model/types";
import { boardOf, screenshot, useBoardPages } from "./support/harness";
import { colourDistance, contrastRatio, decodePng, type Rgb } from "./support/pixels";

const openPage = useBoardPages({ scrollBars: true });

async function open(
  board: Board,
  viewport = { width: 1280, height: 800 },
  settings: Partial<Settings> = {},
): Promise<Page> {
  return openPage({ board, settings, viewport });
}

const picture = async (page: Page) => decodePng(await page.screenshot());

describe("narrow columns", () => {
  // Without side padding the columns share the window less 48px, the sidebar and the gaps.
  it.each([
    { columns: 6, width: 1380, column: 200 },
    { columns: 7, width: 1246, column: 150 },
  ])(
    "at $column px the title stays readable and the delete question stays inside",
    async ({ columns, width, column }) => {
      const titles = Array.from({ length: columns }, (_, i) => `Backlog ${i + 1}`);
      const page = await open(boardOf(titles, [["a"]]), { width, height: 700 }, { paddingH: 0 });
      const first = page.locator(".column").first();
      const box = (await first.boundingBox())!;
      const header = first.locator(".column-header");
      expect(Math.abs(box.width - column)).toBeLessThanOrEqual(2);
      expect(await first.locator(".title").evaluate((e) => e.clientWidth)).toBeGreaterThanOrEqual(
        60,
      );

      // The button shows while the pointer is over the header.
      await header.hover();
      await first.locator("[aria-label='Delete column']").click();
      await screenshot(page, `narrow-column-${column}`);
      for (const name of ["Confirm delete", "Cancel"]) {
        const button = first.locator(`[aria-label='${name}']`);
        const inside = (await button.boundingBox())!;
        expect(inside.x).toBeGreaterThanOrEqual(box.x);
        expect(inside.x + inside.width).toBeLessThanOrEqual(box.x + box.width);
        expect(await button.evaluate((e) => e.scrollWidth <= e.clientWidth)).toBe(true);
      }
      await first.locator("[aria-label='Cancel']").click();
      expect(await first.locator(".title").textContent()).toBe("Backlog 1");
    },
  );
});

describe("scroll bars", () => {
  it("where two scroll bars meet the corner shows the column, not a white square", async () => {
    const cards = Array.from({ length: 12 }, (_, i) => `note ${i}`);
    const titles = ["A", "B", "C", "D", "E", "F", "G", "H"];
    const page = await open(boardOf(titles, [cards]), { width: 1000, height: 600 });
    const list = await page
      .locator(".card-list")
      .first()
      .evaluate((e) => {
        const box = e.getBoundingClientRect();
        return {
          scrolls: e.scrollWidth > e.clientWidth && e.scrollHeight > e.clientHeight,
          corner: [
            box.left + e.clientLeft + e.clientWidth + 2,
            box.top + e.clientTop + e.clientHeight + 2,
          ],
          // In the list's left padding, clear of cards and scroll bars.
          beside: [box.left + 3, box.top + box.height / 2],
        };
      });
    expect(list.scrolls).toBe(true);
    const shot = await picture(page);
    await screenshot(page, "scroll-corner");
    const [cx, cy] = list.corner;
    const [bx, by] = list.beside;
    expect(colourDistance(shot.pixel(cx, cy), shot.pixel(bx, by))).toBeLessThanOrEqual(8);
  });
});

describe("card menu", () => {
  const palette = ["lemon", "rose", "mint", "sky", "lavender", "peach", "slate", "amber"];

  it.each(palette)("the current colour %s is marked by a ring the menu sets off", async (id) => {
    const board = boardOf(["Todo"], [["note"]]);
    board.cards[0].color = id;
    const page = await open(board);
    const card = (await page.locator(".card").first().boundingBox())!;
    await page.mouse.click(card.x + 20, card.y + 20, { button: "right" });
    const dots = await page.locator(".color-dot").evaluateAll((elements) =>
      elements.map((e) => {
        const box = e.getBoundingClientRect();
        return {
          active: e.classList.contains("active"),
          x: box.left + box.width / 2,
          top: box.top,
        };
      }),
    );
    const menu = (await page.locator(".context-menu").boundingBox())!;
    const shot = await picture(page);
    const menuColour: Rgb = shot.pixel(menu.x + 3, menu.y + menu.height / 2);
    // Three pixels above a dot lies its ring, if it has one.
    const marks = dots.map((dot) => contrastRatio(shot.pixel(dot.x, dot.top - 3), menuColour));
    expect(dots.map((dot) => dot.active)).toEqual(palette.map((entry) => entry === id));
    marks.forEach((ratio, i) => {
      if (dots[i].active) expect(ratio).toBeGreaterThanOrEqual(3);
      else expect(ratio).toBeLessThan(1.2);
    });
  });
});

describe("a hidden overlay", () => {
  it("takes no clicks: the invisible cards stay as they are", async () => {
    const page = await open(boardOf(["Todo"], [["keep me"]]));
    const card = page.locator(".card").first();
    const remove = (await card.locator("[aria-label='Delete card']").boundingBox())!;
    const body = (await card.boundingBox())!;
    await page.keyboard.press("Escape");
    await page.mouse.click(remove.x + remove.width / 2, remove.y + remove.height / 2);
    await page.mouse.click(body.x + 20, body.y + body.height - 10);
    expect(await page.locator(".card").count()).toBe(1);
    expect(await page.locator(".card textarea").count()).toBe(0);
  });

  it("in mode freeform a double click whose first click hid it shows it again with a card", async () => {
    const page = await open(boardOf(["Todo"]), undefined, { mode: "freeform" });
    await page.mouse.dblclick(640, 12);
    const stored = () =>
      page.evaluate(() => JSON.parse(localStorage.getItem("kestro-board")!).cards.length);
    await expect.poll(stored).toBe(1);
    expect(await page.$eval(".shell", (shell) => shell.classList.contains("visible"))).toBe(true);
  });
});
