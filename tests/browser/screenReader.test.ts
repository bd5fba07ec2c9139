// What a screen reader finds on the overlay: named columns, lists and cards, separated words on
// the starter boards, and nothing of a board or hint that can't be seen.
import { describe, expect, it } from "vitest";
import { boardOf, useBoardPages } from "./support/harness";

const openPage = useBoardPages();
const viewport = { width: 1280, height: 800 };

describe("the accessibility tree", () => {
  it("names each column by its title, its list by the column, and each card by its first line", async () => {
    const page = await openPage({
      board: boardOf(["To do", "Done"], [["\n  Buy milk \nand eggs", ""], ["Ship it"]]),
      viewport,
    });
    const column = page.getByRole("group", { name: "To do", exact: true });
    const list = column.getByRole("list", { name: "Cards in To do" });
    const names = await list
      .getByRole("listitem")
      .evaluateAll((cards) => cards.map((card) => card.getAttribute("aria-label")));
    expect(names).toEqual(["Buy milk", "Empty note"]);
    expect(await page.getByRole("group", { name: "Done" }).getByRole("listitem").count()).toBe(1);
  });

  it("leaves out the hidden board and the faded hint", async () => {
    const page = await openPage({ board: boardOf(["To do"], [["Buy milk"]]), viewport });
    await expect.poll(() => page.locator(".hint.hint-hidden").count(), { timeout: 8_000 }).toBe(1);
    expect(await page.locator("body").ariaSnapshot()).not.toContain("to open Kestro");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".shell.visible").count()).toBe(0);
    expect(await page.getByRole("listitem", { name: "Buy milk" }).count()).toBe(0);
  });

  it("separates the words of a starter board's tile", async () => {
    const page = await openPage({
      board: { columns: [], cards: [] },
      viewport,
      ready: ".shell.visible .onboarding",
    });
    const name =
      "Software Dev, Track features from backlog to shipped, Backlog, In Progress, Review, Done";
    expect(await page.getByRole("button", { name, exact: true }).count()).toBe(1);
  });
});
