import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { type Desktop, run, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { card, seedStores, twoColumns } from "./support/seed";
import {
  endedAfterAllTests,
  openPageSession,
  type PageSession,
  pageHas,
} from "./support/webdriver";
import { shownOverlay } from "./support/x11";

const board = twoColumns(card("c1", "todo", 0, "Water the plants"));

describe("the overlay in the real program", () => {
  let desktop: Desktop;
  let page: PageSession;

  const windowVisible = async () => (await shownOverlay(desktop)) !== undefined;
  const pageState = () =>
    page.execute<string>(
      "return JSON.stringify({ shell: document.querySelector('.shell')?.className, editors: document.querySelectorAll('textarea').length, active: document.activeElement?.outerHTML.slice(0, 80) })",
    );
  const shellVisible = () => pageHas(page, ".shell.visible");

  const ended = endedAfterAllTests();

  beforeAll(async () => {
    desktop = ended.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop, { showOnLaunch: true }, board);
    page = ended.page(await openPageSession(desktop));
  });

  it("shows itself on launch and fades the shell in once it has the focus", async () => {
    await waitUntil(() => windowVisible(), 10_000, "the window");
    await waitUntil(() => shellVisible(), 10_000, "the shell");
    expect(await page.execute("return document.querySelector('.card').textContent")).toContain(
      "Water the plants",
    );
  });

  it("keeps a typed note: the edit reaches the store file", async () => {
    await page.execute("document.querySelector('[data-column-id=\"done\"] .add-btn').click()");
    await waitUntil(
      () => page.execute<boolean>("return document.activeElement?.tagName === 'TEXTAREA'"),
      15_000,
      "the editor",
      pageState,
    );
    await run(desktop, "xdotool", ["type", "--delay", "20", "Call the plumber"]);
    const saved = await waitFor(
      () => {
        const stored = JSON.parse(readFileSync(join(desktop.dataDir, "board.json"), "utf8"));
        const card = stored.board.cards.find(
          (c: { content: string }) => c.content === "Call the plumber",
        );
        return card ? card : undefined;
      },
      10_000,
      "the saved note",
    );
    expect(saved.columnId).toBe("done");
    // Leave the editor without hiding the overlay.
    await page.execute("document.activeElement.blur()");
  });

  it("hides on Escape: the shell fades at once, the window goes after the transition", async () => {
    const pressed = Date.now();
    await run(desktop, "xdotool", ["key", "Escape"]);
    await waitFor(
      async () => ((await shellVisible()) ? undefined : true),
      5_000,
      "the shell to fade",
    );
    await waitFor(
      async () => ((await windowVisible()) ? undefined : true),
      5_000,
      "the window to hide",
    );
    // The page hides the window 350 ms after the key, not before: a slow machine only adds to this.
    expect(Date.now() - pressed).toBeGreaterThanOrEqual(340);
  });
});
