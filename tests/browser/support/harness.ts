// Serves the built UI the way the host does (with its content security policy) and opens it in
// Debian's chromium, without a host. Expects dist/ to be built (`node scripts/build-ui.mjs`;
// `make test` builds it first).
import { randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdir, readFile } from "node:fs/promises";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import type { Settings } from "../../../ui/model/settings";
import type { Board } from "../../../ui/model/types";

const root = join(dirname(fileURLToPath(import.meta.url)), "../../..");
const dist = join(root, "dist");
export const screenshotDir = join(root, "test-output/screenshots");

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
};

export function contentSecurityPolicy(nonce: string): string {
  return `default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-${nonce}'; font-src 'self'; connect-src 'self'`;
}

export interface PageServer {
  url: string;
  close(): Promise<void>;
}

/** Serves dist/ on 127.0.0.1 at a free port; every page gets a fresh style nonce. */
export async function servePage(): Promise<PageServer> {
  if (!existsSync(join(dist, "main.js"))) {
    throw new Error("dist/ is not built: run `node scripts/build-ui.mjs` first");
  }
  const server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const file = normalize(join(dist, path === "/" ? "index.html" : path));
    if (!file.startsWith(dist + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      let body: Buffer | string = await readFile(file);
      const nonce = randomBytes(16).toString("base64");
      if (file.endsWith(".html")) {
        body = body.toString("utf8").replaceAll("__KESTRO_STYLE_NONCE__", nonce);
      }
      response.writeHead(200, {
        "Content-Type": contentTypes[extname(file)] ?? "application/octet-stream",
        "Content-Security-Policy": contentSecurityPolicy(nonce),
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

/** Headless, scroll bars are hidden unless `scrollBars` asks for them, as the overlay draws them. */
export function launchBrowser({ scrollBars = false } = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    ignoreDefaultArgs: scrollBars ? ["--hide-scrollbars"] : [],
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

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
    /** What shows once the page has started; the board's columns unless said otherwise. */
    ready?: string;
  },
): Promise<BoardPage> {
  const context = await browser.newContext({ viewport: options.viewport });
  const page = await context.newPage();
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
