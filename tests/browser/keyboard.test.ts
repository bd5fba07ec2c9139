// The board from the keyboard alone, in a real browser: every Tab stop (controls, cards and the
// lists holding them) can be seen, its focus ring is whole on screen, and F2 opens a card.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { boardOf, screenshot, useBoardPages } from "./support/harness";
import { colourDistance, decodePng, type Rgb } from "./support/pixels";

const openPage = useBoardPages();

async function open(): Promise<Page> {
  return openPage({
    board: boardOf(["Todo", "Done"], [["Buy milk"], ["Ship it"]]),
    viewport: { width: 1280, height: 800 },
  });
}

const ring: Rgb = [0x58, 0xa6, 0xff];

interface Stop {
  name: string;
  /** Focus came round to an element seen before. */
  again: boolean;
  /** Where the middle of each side of the focus ring is drawn, in window pixels. */
  ringPoints: [number, number][];
  /** Opacity of the focused element and of the corner buttons of a focused card. */
  opacities: number[];
  /** Clipping boxes around it that cut into its ring. */
  clippedBy: string[];
}

/** The focused element as the user sees it, once its transitions have ended. */
async function focusedStop(page: Page): Promise<Stop | undefined> {
  return page.evaluate(async () => {
    await Promise.all(document.getAnimations().map((animation) => animation.finished));
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return undefined;
    const again = element.dataset.tabSeen === "yes";
    element.dataset.tabSeen = "yes";
    const style = getComputedStyle(element);
    const reach = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
    const middle = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth) / 2;
    const box = element.getBoundingClientRect();
    const outer = {
      left: box.left - reach,
      top: box.top - reach,
      right: box.right + reach,
      bottom: box.bottom + reach,
    };
    const clippedBy: string[] = [];
    for (let up = element.parentElement; up; up = up.parentElement) {
      if (getComputedStyle(up).overflow === "visible") continue;
      const clip = up.getBoundingClientRect();
      const inner = {
        left: clip.left + up.clientLeft,
        top: clip.top + up.clientTop,
        right: clip.left + up.clientLeft + up.clientWidth,
        bottom: clip.top + up.clientTop + up.clientHeight,
      };
      if (
        outer.left < inner.left ||
        outer.top < inner.top ||
        outer.right > inner.right ||
        outer.bottom > inner.bottom
      ) {
        clippedBy.push(up.className);
      }
    }
    const card = element.closest(".card");
    const opacities = [element, ...(card ? card.querySelectorAll(".action-btn") : [])].map(
      (shown) => Number(getComputedStyle(shown).opacity),
    );
    const x = (box.left + box.right) / 2;
    const y = (box.top + box.bottom) / 2;
    return {
      name: element.getAttribute("aria-label") ?? element.classList[0],
      again,
      ringPoints: [
        [box.left - middle, y],
        [box.right + middle - 1, y],
        [x, box.top - middle],
        [x, box.bottom + middle - 1],
      ] as [number, number][],
      opacities,
      clippedBy,
    };
  });
}

describe("keyboard", () => {
  it("every Tab stop shows itself and its whole focus ring", async () => {
    const page = await open();
    const seen: string[] = [];
    const faults: string[] = [];
    for (let press = 0; press < 30; press++) {
      await page.keyboard.press("Tab");
      const stop = await focusedStop(page);
      if (!stop || stop.again) break;
      seen.push(stop.name);
      const picture = decodePng(await page.screenshot());
      const ringShown = stop.ringPoints.every(
        ([x, y]) => colourDistance(picture.pixel(x, y), ring) <= 12,
      );
      if (!ringShown) faults.push(`${stop.name}: focus ring not whole on screen`);
      if (stop.clippedBy.length) faults.push(`${stop.name}: ring clipped by ${stop.clippedBy}`);
      if (stop.opacities.some((opacity) => opacity < 0.3)) {
        faults.push(`${stop.name}: shown at opacities ${stop.opacities}`);
      }
      if (stop.name === "Delete card") await screenshot(page, "keyboard-card-button");
      if (stop.name.startsWith("Cards in")) await screenshot(page, "keyboard-card-list");
    }
    const column = (title: string, card: string) => [
      "Delete column",
      `Cards in ${title}`,
      card,
      "Delete card",
      "Add card",
      "add-btn",
    ];
    // The columns row is no stop: its columns move only by their grip.
    expect(seen).toEqual([
      ...column("Todo", "Buy milk"),
      ...column("Done", "Ship it"),
      "Add column",
      "Settings",
    ]);
    expect(faults).toEqual([]);
  });

  it("F2 on a focused card opens its editor; Escape leaves it and keeps the overlay", async () => {
    const page = await open();
    await page.locator(".card").first().focus();
    await page.keyboard.press("F2");
    const editor = page.locator(".card textarea.card-editor");
    await expect.poll(() => editor.evaluate((e) => e === document.activeElement)).toBe(true);
    await page.keyboard.type(" and eggs");
    await page.keyboard.press("Escape");
    expect(await page.locator(".card-content").first().textContent()).toBe("Buy milk and eggs");
    expect(await page.$eval(".shell", (shell) => shell.classList.contains("visible"))).toBe(true);
  });
});
