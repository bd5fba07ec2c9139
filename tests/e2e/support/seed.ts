// Stores a board and settings for the program to find at its start, as an earlier run would have.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Desktop } from "./desktop";

const at = "2026-12-01T09:00:00.000Z";

const oneColumn = {
  columns: [{ id: "todo", title: "To do", order: 0, createdAt: at, updatedAt: at }],
  cards: [],
};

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
