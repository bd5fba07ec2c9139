// The settings panel's tabs and the onboarding's steps as a user sees them, without a host.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { boardOf, coveredBy, screenshot, useBoardPages } from "./support/harness";

const openPage = useBoardPages();
const viewport = { width: 1280, height: 800 };

async function box(page: Page, selector: string) {
  return (await page.locator(selector).boundingBox())!;
}

describe("settings panel", () => {
  // The tabs differ in height: a dialog centred anew at each would move its tab bar under the pointer.
  it.each([viewport, { width: 1280, height: 500 }])(
    "at $height px each tab is centred across at 490 px, its top where the first one's was, inside the window",
    async (size) => {
      const page = await openPage({ board: boardOf(["Todo"], [["a note"]]), viewport: size });
      await page.getByRole("button", { name: "Settings" }).click();
      const dialog = page.getByRole("dialog", { name: "Settings" });
      await dialog.waitFor();
      const first = await box(page, ".settings-panel");
      expect(first.width).toBe(490);
      expect(Math.abs(first.x + first.width / 2 - size.width / 2)).toBeLessThanOrEqual(1);
      for (const tab of ["Appearance", "General", "Updates"]) {
        await dialog.getByRole("tab", { name: tab }).click();
        if (size === viewport) await screenshot(page, `settings-${tab.toLowerCase()}`);
        const panel = await box(page, ".settings-panel");
        expect({ tab, top: panel.y, inside: panel.y + panel.height <= size.height }).toEqual({
          tab,
          top: first.y,
          inside: true,
        });
      }
    },
  );

  it("with the custom font section, every row keeps its divider and Font's description one line", async () => {
    const page = await openPage({ board: boardOf(["Todo"]), viewport });
    await page.getByRole("button", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.getByRole("tab", { name: "Appearance" }).click();
    await dialog.getByRole("button", { name: "Custom" }).click();
    await dialog.locator(".custom-font").waitFor();
    await screenshot(page, "settings-custom-font");
    const dividers = await dialog
      .locator(".setting-row")
      .evaluateAll((rows) =>
        rows.map((row) => [
          row.querySelector(".setting-label")?.textContent,
          getComputedStyle(row).borderTopWidth,
        ]),
      );
    expect(dividers.slice(1).filter(([, width]) => width !== "1px")).toEqual([]);
    const description = await box(
      page,
      ".setting-row:has(.segmented[aria-label=Font]) .setting-description",
    );
    const lineHeight = await page
      .locator(".setting-row:has(.segmented[aria-label=Font]) .setting-description")
      .evaluate((e) => parseFloat(getComputedStyle(e).lineHeight) || 15);
    expect(description.height).toBeLessThan(lineHeight * 1.5);
  });

  it("shows no data file row and the development version without a host", async () => {
    const page = await openPage({ board: boardOf(["Todo"], [["a note"]]), viewport });
    await page.getByRole("button", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.waitFor();
    // Without a host there is no data file to choose and no version read.
    await dialog.getByRole("tab", { name: "General" }).click();
    expect(await dialog.getByText("Data file").count()).toBe(0);
    await dialog.getByRole("tab", { name: "Updates" }).click();
    expect(await dialog.locator(".settings-version").textContent()).toBe("vdev");
  });

  it("the shortcut recorder takes the keys, and Tab walks the controls inside the dialog", async () => {
    const page = await openPage({ board: boardOf(["Todo"]), viewport });
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "General" }).click();
    await page.locator(".shortcut-badge").click();
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Press keys...");
    await screenshot(page, "settings-recording");
    await page.keyboard.press("Control+Alt+J");
    expect(await page.locator(".shortcut-badge").textContent()).toBe("Ctrl+Alt+J");
    // The panel is still open: the keys went to the recorder alone.
    const names: string[] = [];
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press("Tab");
      names.push(
        await page.evaluate(() => {
          const active = document.activeElement as HTMLElement;
          return active.closest("[role=dialog]")
            ? (active.getAttribute("aria-label") ?? active.textContent ?? "")
            : "outside";
        }),
      );
    }
    expect(names).not.toContain("outside");
    expect(names).toContain("Toggle auto dismiss");
    expect(names).toContain("Close");
  });
});

describe("onboarding", () => {
  it.each([
    { width: 1366, height: 768 },
    { width: 1600, height: 900 },
    { width: 1920, height: 1080 },
  ])("at $width × $height the welcome notice covers no control", async (size) => {
    const page = await openPage({
      board: { columns: [], cards: [] },
      viewport: size,
      ready: ".shell.visible .onboarding",
    });
    await page.getByRole("button", { name: /Software Dev/ }).click();
    await page.getByRole("button", { name: "Next" }).click();
    await page.getByRole("button", { name: "Finish" }).click();
    await page.getByText(/^All set!/).waitFor();
    // The board's grow-in ends before the boxes are read.
    await page.waitForTimeout(500);
    expect(await coveredBy(page, ".welcome-toast", "button, .column-header, .card")).toEqual([]);
  });

  it("both steps, with the template previews and the sample note", async () => {
    const page = await openPage({
      board: { columns: [], cards: [] },
      viewport,
      ready: ".shell.visible .onboarding",
    });
    const panel = await box(page, ".onboarding");
    expect(panel.width).toBe(480);
    expect(Math.abs(panel.x + panel.width / 2 - viewport.width / 2)).toBeLessThanOrEqual(1);
    expect(await page.locator(".template-tile").count()).toBe(4);
    await page.getByRole("button", { name: /Software Dev/ }).click();
    await screenshot(page, "onboarding-step-1");
    await page.getByRole("button", { name: "Next" }).click();
    await page.getByRole("button", { name: "Mono" }).click();
    await page.getByRole("button", { name: "Large" }).click();
    const note = page.locator(".preview-note");
    expect(await note.evaluate((e) => getComputedStyle(e).fontSize)).toBe("16px");
    await screenshot(page, "onboarding-step-2");
  });

  // Cards with no place of their own would pile up in one corner.
  it.each(["kanban", "freeform"] as const)(
    "Freeform with a starter board lays each card in its column, one under another (stored %s)",
    async (storedMode) => {
      const page = await openPage({
        board: { columns: [], cards: [] },
        settings: { mode: storedMode },
        viewport,
        ready: ".shell.visible .onboarding",
      });
      await page.getByRole("button", { name: "Freeform" }).click();
      await page.getByRole("button", { name: /Software Dev/ }).click();
      await page.getByRole("button", { name: "Next" }).click();
      await page.getByRole("button", { name: "Finish" }).click();
      await page.locator(".ff-card").first().waitFor();
      await page.waitForFunction(() => !document.querySelector(".column .card:not(.ff-card)"));
      const placed = await page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>(".ff-card")].map((card) => {
          const box = card.getBoundingClientRect();
          const inColumn = [...document.querySelectorAll(".column")].findIndex((column) => {
            const c = column.getBoundingClientRect();
            return box.left >= c.left - 1 && box.right <= c.right + 1;
          });
          return { left: Math.round(box.left), top: Math.round(box.top), inColumn };
        }),
      );
      await screenshot(page, `onboarding-freeform-from-${storedMode}`);
      expect(placed.length).toBe(4);
      expect(placed.filter((card) => card.inColumn < 0)).toEqual([]);
      const spots = new Set(placed.map((card) => `${card.left},${card.top}`));
      expect(spots.size).toBe(placed.length);
    },
  );
});
