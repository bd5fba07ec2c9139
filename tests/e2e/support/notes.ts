// Typing notes into the real program's board, and finding them again in the files it left.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { expect } from "vitest";
import { type Desktop, run, waitFor, waitUntil } from "./desktop";
import type { PageSession } from "./webdriver";
import { shownOverlay } from "./x11";

/**
 * Shows the overlay, adds a card and types `text` into it, leaving the save pending. Resolves once
 * the page has taken every key: the note is then on the board, if in no file yet. With `taken`
 * false it resolves once the keys are sent, for boards that another program may replace meanwhile.
 */
export async function typeNewCard(
  desktop: Desktop,
  page: PageSession,
  text: string,
  { taken = true } = {},
): Promise<void> {
  expect((await page.invoke("cmd_show_window")).ok).toBe(true);
  await waitFor(() => shownOverlay(desktop), 10_000, "the overlay");
  await page.execute("document.querySelector('.add-btn').click()");
  await waitUntil(
    () =>
      page.execute<boolean>(
        "const e = document.activeElement; return e?.tagName === 'TEXTAREA' && e.value === ''",
      ),
    20_000,
    "the new card's editor",
  );
  // One run of the typing tool, so that the keys come far closer together than the save delay.
  await run(desktop, "xdotool", ["type", "--delay", "20", text]);
  if (!taken) return;
  await waitUntil(
    () => page.execute<boolean>("return document.activeElement?.value === arguments[0]", [text]),
    60_000,
    `"${text}" in the editor`,
  );
}

/** The cards' texts in a stored board ({ board: { cards } }), or [] when it cannot be read. */
export function storedContents(file: string): string[] {
  try {
    const stored = JSON.parse(readFileSync(file, "utf8"));
    return stored.board.cards.map((card: { content: string }) => card.content);
  } catch {
    return [];
  }
}

/** The recovery file the program leaves for the next start. */
export const recoveryFile = (desktop: Desktop) =>
  join(desktop.env.XDG_STATE_HOME!, "com.kestro.app/recovery/board.json");

/** The cards' texts in the recovery file (a bare board), or [] when there is none. */
export function recoveredContents(desktop: Desktop): string[] {
  try {
    const kept = JSON.parse(readFileSync(recoveryFile(desktop), "utf8"));
    return kept.cards.map((card: { content: string }) => card.content);
  } catch {
    return [];
  }
}
