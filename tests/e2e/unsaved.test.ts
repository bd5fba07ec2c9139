import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { type Desktop, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { makeReadOnly } from "./support/readOnly";
import { seedStores } from "./support/seed";
import { choose, trayOwner } from "./support/tray";
import { openPageSession, type PageSession, pageHas } from "./support/webdriver";
import { recoveredContents, typeNewCard } from "./support/notes";
import { ended, programPid } from "./support/procs";
import { pressKeys, shownOverlay } from "./support/x11";

const cardTexts = (board: { cards: { content: string }[] }) => board.cards.map((c) => c.content);

describe("a board whose folder cannot be written", () => {
  let desktop: Desktop;
  let page: PageSession | undefined;
  let writable: (() => Promise<void>) | undefined;

  beforeEach(async () => {
    desktop = await startDesktop({ windowManager: true });
    seedStores(desktop);
  });
  afterEach(async () => {
    await writable?.();
    writable = undefined;
    await page?.close();
    await desktop?.stop();
  });

  async function startProgram(): Promise<PageSession> {
    const session = await openPageSession(desktop);
    await waitUntil(() => pageHas(session, ".add-btn"), 10_000, "the board");
    return session;
  }

  /** The notices' text once it holds `part`. */
  const notices = async (session: PageSession, part: string) => {
    const text = await session.execute<string | null>(
      "return document.querySelector('.notices')?.textContent || null",
    );
    return text?.includes(part) ? text : undefined;
  };

  it("says the note is unsaved, keeps it for recovery at Quit and offers it at the next start", async () => {
    page = await startProgram();
    writable = await makeReadOnly(desktop.dataDir);
    expect((await page.invoke("cmd_show_window")).ok).toBe(true);
    await waitFor(() => shownOverlay(desktop), 10_000, "the overlay");
    await page.execute("document.querySelector('.add-btn').click()");
    await waitUntil(
      () => page!.execute<boolean>("return document.activeElement?.tagName === 'TEXTAREA'"),
      5_000,
      "the editor",
    );
    for (const key of ["K", "e", "p", "t"]) await pressKeys(desktop, key);

    const shown = await waitFor(
      () => notices(page!, "Read-only file system"),
      10_000,
      "the unsaved notice",
    );
    expect(shown).toContain("Changes not saved to board.json: Read-only file system (os error 30)");

    await choose(desktop, (await trayOwner(desktop))!, "Quit");
    await waitFor(async () => ((await trayOwner(desktop)) ? undefined : true), 5_000, "the end");
    const recovery = join(desktop.env.XDG_STATE_HOME!, "com.kestro.app/recovery/board.json");
    expect(cardTexts(JSON.parse(readFileSync(recovery, "utf8")))).toEqual(["Kept"]);
    const board = join(desktop.dataDir, "board.json");
    expect(cardTexts(JSON.parse(readFileSync(board, "utf8")).board)).toEqual([]);

    await writable();
    writable = undefined;
    await page.close();
    page = await startProgram();
    const offer = await waitFor(() => notices(page!, recovery), 10_000, "the recovery offer");
    expect(offer).toContain("Restore");
    expect((await page.invoke("cmd_show_window")).ok).toBe(true);
    await waitFor(() => shownOverlay(desktop), 10_000, "the overlay");
    await page.execute(
      "[...document.querySelectorAll('.notices button')].find((b) => b.textContent === 'Restore').click()",
    );
    await waitFor(
      () => {
        const saved = JSON.parse(readFileSync(board, "utf8")).board;
        return cardTexts(saved).includes("Kept") ? true : undefined;
      },
      10_000,
      "the restored board on disk",
    );
    await waitFor(() => (existsSync(recovery) ? undefined : true), 5_000, "the recovery file gone");
    expect(
      await page.execute<string>("return document.querySelector('.card-content').textContent"),
    ).toBe("Kept");
  });

  it("a note typed while saves fail survives kill -9 in the recovery file", async () => {
    page = await startProgram();
    writable = await makeReadOnly(desktop.dataDir);
    await typeNewCard(desktop, page, "First");
    await waitFor(() => notices(page!, "Read-only file system"), 10_000, "the unsaved notice");
    await waitUntil(() => recoveredContents(desktop).includes("First"), 10_000, "the recovery");
    // A later edit while saves still fail is kept too.
    await typeNewCard(desktop, page, "Second");
    await waitUntil(
      () => recoveredContents(desktop).includes("Second"),
      10_000,
      "the second note kept",
    );
    const pid = programPid(desktop)!;
    process.kill(pid, "SIGKILL");
    await waitUntil(() => ended(pid), 5_000, "the end");
    expect(recoveredContents(desktop).sort()).toEqual(["First", "Second"]);
  });
});
