// Stores a board and settings for the program to find at its start, as an earlier run would have.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Desktop } from "./desktop";

const at = "2026-12-01T09:00:00.000Z";

export const column = (id: string, title: string, order: number) => ({
  id,
  title,
  order,
  createdAt: at,
  updatedAt: at,
});

/** A mint card unless `more` says otherwise; `more` adds or replaces fields. */
export const card = (
  id: string,
  columnId: string,
  order: number,
  content: string,
  more: Record<string, unknown> = {},
) => ({ id, content, color: "mint", columnId, order, createdAt: at, updatedAt: at, ...more });

/** "To do" and "Done", holding `cards`. */
export const twoColumns = (...cards: ReturnType<typeof card>[]) => ({
  columns: [column("todo", "To do", 0), column("done", "Done", 1)],
  cards,
});

const oneColumn = { columns: [column("todo", "To do", 0)], cards: [] };

/** By default one column, no cards: the board is not empty, so the overlay starts hidden. */
export function seedStores(
  desktop: Desktop,
  settings: Record<string, unknown> = {},
  board: unknown = oneColumn,
): void {
  mkdirSync(desktop.dataDir, { recursive: true });
  writeFileSync(join(desktop.dataDir, "board.json"), JSON.stringify({ board }));
  writeFileSync(
    join(desktop.dataDir, "settings.json"),
    JSON.stringify({ settings: { showOnLaunch: false, ...settings } }),
  );
}
