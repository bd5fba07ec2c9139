// The board's typefaces in a real browser: the shipped faces come from the program's own origin
// and draw with the network off, card text follows the face's scale, font names of any shape stay
// one name, and the custom-font section as a user sees it.
import { execFileSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { fontFacesPlugin } from "../../scripts/font-faces.mjs";
import type { Settings } from "../../ui/model/settings";
import { boardOf, openBoard, screenshot, type BoardPage } from "./support/harness";
import { launchBrowser, servePage, type PageServer } from "./support/pageServer";

const here = dirname(fileURLToPath(import.meta.url));
const systemStack = '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';

let browser: Browser;
let board: PageServer;
let opened: BoardPage | undefined;
// Every request the page made, and those that went anywhere but the page's own origin.
let requests: string[] = [];
let foreign: string[] = [];

beforeAll(async () => {
  board = await servePage();
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await board?.close();
});
afterEach(async () => {
  const problems = (await opened?.problems()) ?? [];
  await opened?.close();
  opened = undefined;
  expect(problems).toEqual([]);
  expect(foreign).toEqual([]);
});

/** Only the page's own origin answers: anything else fails as with no network at all. */
async function networkOff(page: Page, origin: string) {
  requests = [];
  foreign = [];
  await page.context().route("**/*", (route) => {
    const url = route.request().url();
    requests.push(url);
    if (url.startsWith(origin)) return route.continue();
    foreign.push(url);
    return route.abort("internetdisconnected");
  });
}

declare global {
  interface Window {
    /** A font-family value as the page's computed style writes it. */
    asComputed(fontFamily: string): string;
  }
}

async function openBoardWith(settings: Partial<Settings>): Promise<Page> {
  opened = await openBoard(browser, board.url, {
    board: boardOf(["Today"], [["Buy milk and bread"]]),
    settings,
    viewport: { width: 1100, height: 700 },
    prepare: async (page) => {
      await networkOff(page, board.url);
      await page.addInitScript(() => {
        window.asComputed = (fontFamily) => {
          const probe = document.createElement("div");
          probe.style.fontFamily = fontFamily;
          document.body.append(probe);
          const computed = getComputedStyle(probe).fontFamily;
          probe.remove();
          return computed;
        };
      });
    },
  });
  return opened.page;
}

describe("the shipped faces", () => {
  it.each([
    { fontFamily: "handwritten", family: "Caveat", generic: "cursive" },
    { fontFamily: "mono", family: "JetBrains Mono", generic: "monospace" },
    { fontFamily: "futuristic", family: "Orbitron", generic: "sans-serif" },
  ] as const)(
    "$family draws from the program's own origin with the network off",
    async ({ fontFamily, family, generic }) => {
      const page = await openBoardWith({ fontFamily });
      const drawn = await page.evaluate(
        async ({ family, generic }) => {
          await document.fonts.ready;
          const card = document.querySelector<HTMLElement>(".card-content")!;
          const width = (fontFamily: string) => {
            const probe = card.cloneNode(true) as HTMLElement;
            // Large, so that even two monospaced faces differ by whole pixels.
            probe.style.cssText = `font: 200px ${fontFamily}; position: absolute; white-space: nowrap`;
            card.parentElement!.append(probe);
            const measured = probe.getBoundingClientRect().width;
            probe.remove();
            return measured;
          };
          const loaded = [...document.fonts].filter(
            (face) => face.family.replaceAll('"', "") === family && face.status === "loaded",
          );
          return {
            stack:
              getComputedStyle(card).fontFamily === window.asComputed(`"${family}", ${generic}`),
            shipped: width(getComputedStyle(card).fontFamily),
            fallback: width(generic),
            loaded: loaded.length,
          };
        },
        { family, generic },
      );
      expect(drawn.stack).toBe(true);
      expect(drawn.loaded).toBeGreaterThan(0);
      expect(Math.abs(drawn.shipped - drawn.fallback)).toBeGreaterThan(2);
      const fontFiles = requests.filter((url) => url.endsWith(".woff2"));
      expect(fontFiles.length).toBeGreaterThan(0);
      expect(fontFiles.every((url) => url.startsWith(board.url))).toBe(true);
    },
  );

  it.each([
    { settings: { fontFamily: "handwritten" }, card: 18.85, stack: '"Caveat", cursive' },
    { settings: { fontFamily: "mono" }, card: 13, stack: '"JetBrains Mono", monospace' },
    {
      settings: { fontFamily: "custom", customFontName: "" },
      card: 13,
      stack: '-apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif',
    },
  ] as const)(
    "$settings: a normal card at $card px, the column title as it was",
    async ({ settings, card, stack }) => {
      const page = await openBoardWith(settings);
      const sizes = await page.evaluate((stack) => {
        const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
        return {
          shell: style(".shell").fontFamily === window.asComputed(stack),
          card: parseFloat(style(".card-content").fontSize),
          lineHeight: parseFloat(style(".card-content").lineHeight),
          title: parseFloat(style(".column .title").fontSize),
        };
      }, stack);
      expect(sizes.shell).toBe(true);
      expect(sizes.card).toBeCloseTo(card, 2);
      expect(sizes.lineHeight).toBeCloseTo(card * 1.45, 1);
      expect(sizes.title).toBe(13);
    },
  );
});

// Names a font may report or a user may type. Each must stay one family name: a value the
// browser refuses would leave the board in its previous face.
const awkwardNames = [
  'My "Quoted" Font',
  "Back\\slash Sans",
  '\\"; color: red; font-family: "x',
  "Two\nLines",
  "x".repeat(500),
];

describe("awkward font names", () => {
  it.each(awkwardNames.map((name) => ({ name, shown: JSON.stringify(name).slice(0, 40) })))(
    "$shown is stored and drawn as one family name",
    async ({ name }) => {
      const page = await openBoardWith({ fontFamily: "custom", customFontName: name });
      const drawn = await page.evaluate(
        ({ name, systemStack }) => {
          const shell = document.querySelector<HTMLElement>(".shell")!;
          // The browser's own escaping of the same name, as an independent reference.
          const reference = document.createElement("div");
          reference.style.fontFamily = `${CSS.escape(name)}, ${systemStack}`;
          shell.append(reference);
          const result = {
            shell: getComputedStyle(shell).fontFamily,
            reference: getComputedStyle(reference).fontFamily,
            color: getComputedStyle(shell).color,
            stored: JSON.parse(localStorage.getItem("kestro-settings")!).customFontName,
          };
          reference.remove();
          return result;
        },
        { name, systemStack },
      );
      expect(drawn.reference).not.toBe("");
      expect(drawn.shell).toBe(drawn.reference);
      expect(drawn.color).toBe("rgb(230, 237, 243)");
      expect(drawn.stored).toBe(name);
    },
  );
});

describe("the custom-font section", () => {
  let folder: string;
  let section: PageServer;
  const installed = execFileSync("fc-list", [":", "family"], { encoding: "utf8" })
    .split("\n")
    .flatMap((line) => line.split(","))
    .filter((name) => name !== "");
  // Installed with the PostScript base fonts: symbols where the letters are.
  const symbolFonts = ["D050000L", "Standard Symbols PS"];

  beforeAll(async () => {
    folder = await mkdtemp(join(tmpdir(), "kestro-font-section-"));
    await build({
      entryPoints: { main: join(here, "support/fontSectionPage.tsx") },
      outdir: folder,
      bundle: true,
      format: "esm",
      target: "es2022",
      jsx: "automatic",
      jsxImportSource: "preact",
      loader: { ".woff2": "file" },
      assetNames: "assets/[name]-[hash]",
      plugins: [fontFacesPlugin],
      logLevel: "warning",
    });
    await writeFile(
      join(folder, "index.html"),
      `<!doctype html><html lang="en"><head><meta charset="UTF-8"><title>Kestro</title>
<script type="module" src="/main.js"></script><link rel="stylesheet" href="/main.css"></head>
<body><div id="app"></div></body></html>`,
    );
    section = await servePage(folder);
  });
  afterAll(async () => {
    await section?.close();
    await rm(folder, { recursive: true, force: true });
  });

  async function openSection(families: string[] | undefined, settings: Partial<Settings> = {}) {
    const context = await browser.newContext({ viewport: { width: 600, height: 560 } });
    const page = await context.newPage();
    await networkOff(page, section.url);
    await page.addInitScript(
      ({ families, settings }) => {
        localStorage.setItem("kestro-settings", JSON.stringify(settings));
        if (families) window.__installedFamilies = families;
        // The list waits until the test lets it go.
        window.__holdFontList = new Promise((release) => {
          (window as unknown as { releaseFontList: () => void }).releaseFontList = release;
        });
      },
      { families, settings },
    );
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(section.url);
    await page.getByRole("dialog", { name: "Settings" }).waitFor();
    opened = { page, problems: async () => errors, close: () => context.close() };
    return page;
  }

  const release = (page: Page) =>
    page.evaluate(() => (window as unknown as { releaseFontList: () => void }).releaseFontList());

  it("lists the installed fonts, each in its own face, and a pick shows its preview", async () => {
    const page = await openSection([...installed, ...awkwardNames]);
    await page.getByRole("button", { name: "Custom" }).click();
    const refresh = page.getByRole("button", { name: "Refresh font list" });
    await page.getByText("Loading fonts...").waitFor();
    expect(await refresh.isDisabled()).toBe(true);
    const spinning = await refresh.locator("svg").evaluate((icon) =>
      icon.getAnimations().map((animation) => ({
        running: animation.playState,
        duration: animation.effect?.getTiming().duration,
      })),
    );
    expect(spinning).toEqual([{ running: "running", duration: 800 }]);
    await release(page);

    const list = page.locator(".custom-font-list");
    await list.waitFor();
    const shape = await list.evaluate((element) => ({
      height: element.getBoundingClientRect().height,
      scrolls: element.scrollHeight > element.clientHeight,
      panelFace: getComputedStyle(element).fontFamily,
      faces: [...element.querySelectorAll<HTMLElement>(".custom-font-name")].map((name) => [
        name.textContent,
        getComputedStyle(name).fontFamily,
      ]),
    }));
    expect(shape.height).toBeLessThanOrEqual(160);
    expect(shape.scrolls).toBe(true);
    for (const family of installed.filter((name) => !symbolFonts.includes(name))) {
      expect(shape.faces).toContainEqual([family, expect.stringContaining(family)]);
    }
    // Their own glyphs would spell the name in symbols: they keep the panel's face.
    expect(installed).toEqual(expect.arrayContaining(symbolFonts));
    for (const family of installed.filter((name) => symbolFonts.includes(name))) {
      expect(shape.faces).toContainEqual([family, shape.panelFace]);
    }
    expect(shape.faces.map(([name]) => name)).toEqual(expect.arrayContaining(awkwardNames));

    await page.getByPlaceholder("Search fonts...").fill("dEjAvU s");
    await page.getByRole("button", { name: "DejaVu Serif", exact: true }).click();
    await page.getByText("The quick brown fox jumps over the lazy dog").waitFor();
    expect(await page.getByText("Font not currently installed — using fallback").count()).toBe(0);
    await screenshot(page, "custom-font-section");
  });

  it("a search that matches nothing says so", async () => {
    const page = await openSection(installed);
    await page.getByRole("button", { name: "Custom" }).click();
    await release(page);
    await page.getByPlaceholder("Search fonts...").fill('no "such" face');
    await page.getByText('No fonts match "no "such" face"').waitFor();
  });

  it("without a font list a typed name is measured against the generic faces", async () => {
    const page = await openSection(undefined, { fontFamily: "custom" });
    const field = page.getByPlaceholder("Type a font name (e.g. Arial)");
    const warning = page.getByText("Font not currently installed — using fallback");
    for (const [name, warned] of [
      ["DejaVu Serif", false],
      ["No Such Face", true],
      ["dejavu sans mono", false],
      ['"; DejaVu Sans', true],
    ] as const) {
      await field.fill(name);
      await page.getByText("The quick brown fox jumps over the lazy dog").waitFor();
      await expect.poll(() => warning.count()).toBe(warned ? 1 : 0);
    }
    await screenshot(page, "custom-font-typed");
  });
});
