// What the board looks like where it is tight or tucked away: narrow column headers, the card
// menu's colour mark, an overlay that has been hidden, and what each focus draws.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Settings } from "../../ui/model/settings";
import type { Board } from "../../ui/model/types";
import { boardOf, screenshot, useBoardPages } from "./support/harness";
import { contrastRatio, decodePng, type Rgb } from "./support/pixels";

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

  it("a column wide enough keeps its grip, title and count beside the delete question", async () => {
    const page = await open(boardOf(["A", "Backlog", "C", "D"], [[], ["a", "b"]]), {
      width: 1520,
      height: 700,
    });
    const column = page.locator(".column").nth(1);
    expect((await column.boundingBox())!.width).toBeGreaterThanOrEqual(320);
    await column.locator(".column-header").hover();
    await column.locator("[aria-label='Delete column']").click();
    await expect.poll(() => column.locator("[aria-label='Confirm delete']").count()).toBe(1);
    const shown = await column.locator(".column-header").evaluate((header) => {
      const width = (selector: string) =>
        header.querySelector<HTMLElement>(selector)?.clientWidth ?? 0;
      return {
        grip: width(".column-drag-handle") > 0,
        title: header.querySelector(".title")?.textContent,
        titleWide: width(".title") >= 60,
        count: header.querySelector<HTMLElement>(".count")?.innerText,
      };
    });
    expect(shown).toEqual({ grip: true, title: "Backlog", titleWide: true, count: "2" });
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

// What every focus draws, read as computed outlines. Which sheet's rule wins is decided by the
// cascade in ui/styles.css; a sheet that overrides another's outline shows up here.
const noRing = { style: "none" };
const ring = (offset: string) => ({
  style: "solid",
  width: "2px",
  color: "rgb(88, 166, 255)",
  offset,
});

async function outlineOf(page: Page, selector: string) {
  return page
    .locator(selector)
    .first()
    .evaluate((element) => {
      const style = getComputedStyle(element);
      if (style.outlineStyle === "none") return { style: "none" };
      return {
        style: style.outlineStyle,
        width: style.outlineWidth,
        color: style.outlineColor,
        offset: style.outlineOffset,
      };
    });
}

describe("fields that draw no ring of their own", () => {
  it.each([
    { what: "a card's editor", mode: "kanban", open: ".card", field: "textarea.card-editor" },
    { what: "a floating card's editor", mode: "freeform", open: ".ff-card", field: "textarea" },
    { what: "a column's title field", mode: "kanban", open: ".title", field: ".title-input" },
    {
      what: "the new column's name field",
      mode: "kanban",
      open: "[aria-label='Add column']",
      field: ".add-input",
    },
  ] as const)("$what in mode $mode shows no outline while focused", async (test) => {
    const board = boardOf(["Todo"], [["a note"]]);
    board.cards[0] = { ...board.cards[0], freeformX: 0.3, freeformY: 0.3 };
    const page = await open(board, undefined, { mode: test.mode });
    const target = page.locator(test.open).first();
    if (test.open === ".title") await target.dblclick();
    else await target.click();
    const field = page.locator(test.field);
    await expect.poll(() => field.evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await outlineOf(page, test.field)).toEqual(noRing);
  });
});

describe("focus rings", () => {
  it.each([
    { what: "a sidebar button", focus: "[aria-label='Settings']", look: ring("2px") },
    {
      what: "the close button",
      focus: ".dismiss-btn",
      look: ring("2px"),
      settings: { autoDismiss: false },
    },
    { what: "a card", focus: ".card", look: ring("2px") },
    { what: "a column's delete button", focus: ".column-header .delete-btn", look: ring("2px") },
    { what: "a column's add button, inside it", focus: ".add-btn", look: ring("-4px") },
    { what: "a card list, inside its box", focus: ".card-list.sortable-list", look: ring("-2px") },
    { what: "the shell", focus: ".shell", look: noRing },
  ] as { what: string; focus: string; look: object; settings?: Partial<Settings> }[])(
    "$what: its outline while focused from the keyboard",
    async ({ focus, look, settings }) => {
      const page = await open(boardOf(["Todo"], [["a note"]]), undefined, settings);
      await page.keyboard.press("Shift");
      const target = page.locator(focus).first();
      await target.focus();
      expect(await target.evaluate((e) => e.matches(":focus-visible"))).toBe(true);
      expect(await outlineOf(page, focus)).toEqual(look);
    },
  );
});
