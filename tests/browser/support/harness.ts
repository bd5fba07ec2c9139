// Opens the built UI in Debian's chromium, served as the host serves it, without a host. Expects
// dist/ to be built (`node scripts/build-ui.mjs`;
// `make test` builds it first).
import { mkdir } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import type { Settings } from "../../../ui/model/settings";
import type { Board } from "../../../ui/model/types";
import { launchBrowser, servePage, type PageServer } from "./pageServer";

const root = join(dirname(fileURLToPath(import.meta.url)), "../../..");
export const screenshotDir = join(root, "test-output/screenshots");

export interface BoardPage {
  page: Page;
  /** Content security policy violations and uncaught errors reported by the page so far. */
  problems(): Promise<string[]>;
  close(): Promise<void>;
}

/**
 * Opens the overlay with `board` and `settings` in local storage (the page runs without a host)
 * and waits until the shell is shown.
 */
export async function openBoard(
  browser: Browser,
  url: string,
  options: {
    board: Board;
    settings?: Partial<Settings>;
    viewport: { width: number; height: number };
    /** A touch screen: `page.touchscreen` taps. */
    hasTouch?: boolean;
    /** What shows once the page has started; the board's columns unless said otherwise. */
    ready?: string;
    /** Runs before the page loads, e.g. to route its requests. */
    prepare?: (page: Page) => Promise<void>;
  },
): Promise<BoardPage> {
  const context = await browser.newContext({
    viewport: options.viewport,
    hasTouch: options.hasTouch,
  });
  const page = await context.newPage();
  await options.prepare?.(page);
  await page.addInitScript(
    ({ board, settings }) => {
      const seen: string[] = [];
      (window as unknown as { __cspViolations: string[] }).__cspViolations = seen;
      document.addEventListener("securitypolicyviolation", (event) =>
        seen.push(`${event.violatedDirective} ${event.blockedURI} ${event.sample}`),
      );
      localStorage.setItem("kestro-board", JSON.stringify(board));
      localStorage.setItem("kestro-settings", JSON.stringify(settings));
    },
    { board: options.board, settings: options.settings ?? {} },
  );
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForSelector(options.ready ?? ".shell.visible .column");
  // The entrance sets the shell's opacity on the element while it plays; the board lies at its
  // place once it ends.
  await page.waitForFunction(() => !document.querySelector<HTMLElement>(".shell")?.style.opacity);
  return {
    page,
    problems: async () => [
      ...errors,
      ...(await page.evaluate(
        () => (window as unknown as { __cspViolations: string[] }).__cspViolations,
      )),
    ],
    close: () => context.close(),
  };
}

/**
 * One server and one browser for a test file. The returned function opens a board; it is closed
 * after its test, which fails on a page error or a policy violation seen on it.
 */
export function useBoardPages(
  launch: { scrollBars?: boolean } = {},
): (options: Parameters<typeof openBoard>[2]) => Promise<Page> {
  let server: PageServer;
  let browser: Browser;
  let current: BoardPage | undefined;
  beforeAll(async () => {
    server = await servePage();
    browser = await launchBrowser(launch);
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  afterEach(async () => {
    if (!current) return;
    const problems = await current.problems();
    await current.close();
    current = undefined;
    expect(problems).toEqual([]);
  });
  return async (options) => {
    current = await openBoard(browser, server.url, options);
    return current.page;
  };
}

export async function screenshot(page: Page, name: string): Promise<void> {
  await mkdir(screenshotDir, { recursive: true });
  await page.screenshot({ path: join(screenshotDir, `${name}.png`) });
}

/** A board of `titles` columns; `cards[i]` holds the texts of column i's cards. */
export function boardOf(titles: string[], cards: string[][] = []): Board {
  const at = "2026-01-01T00:00:00.000Z";
  const palette = ["lemon", "rose", "mint", "sky", "lavender", "peach", "slate", "amber"];
  let n = 0;
  return {
    columns: titles.map((title, order) => ({
      id: `col-${order}`,
      title,
      order,
      createdAt: at,
      updatedAt: at,
    })),
    cards: cards.flatMap((texts, column) =>
      texts.map((content, order) => ({
        id: `card-${column}-${order}`,
        content,
        color: palette[n++ % palette.length],
        columnId: `col-${column}`,
        order,
        createdAt: at,
        updatedAt: at,
      })),
    ),
  };
}

/**
 * A finger put down at `from`, drawn to `to` in `steps` moves a frame apart, held there for
 * `holdMs`, and lifted: real touch input, so the page's touch-action rules apply.
 */
export async function touchDrag(
  page: Page,
  from: { x: number; y: number },
  to: { x: number; y: number },
  { steps = 10, holdMs = 0 } = {},
): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  const touch = (type: "touchStart" | "touchMove" | "touchEnd", x: number, y: number) =>
    cdp.send("Input.dispatchTouchEvent", {
      type,
      touchPoints: type === "touchEnd" ? [] : [{ x, y, id: 1 }],
    });
  await touch("touchStart", from.x, from.y);
  for (let step = 1; step <= steps; step++) {
    await page.waitForTimeout(16);
    const part = step / steps;
    await touch("touchMove", from.x + (to.x - from.x) * part, from.y + (to.y - from.y) * part);
  }
  await page.waitForTimeout(holdMs);
  await touch("touchEnd", to.x, to.y);
  await cdp.detach();
}

/**
 * The elements matching `under` whose boxes `selector`'s element (with its descendants) overlaps,
 * by their text or class; an empty list when it covers none of them.
 */
export function coveredBy(page: Page, selector: string, under: string): Promise<string[]> {
  return page.evaluate(
    ({ selector, under }) => {
      const top = document.querySelector(selector)!;
      const boxes = [top, ...top.querySelectorAll("*")].map((element) =>
        element.getBoundingClientRect(),
      );
      const meets = (a: DOMRect, b: DOMRect) =>
        a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      return [...document.querySelectorAll(under)]
        .filter((element) => {
          const box = element.getBoundingClientRect();
          return boxes.some((own) => meets(own, box));
        })
        .map((element) => element.textContent?.trim() || element.className);
    },
    { selector, under },
  );
}
