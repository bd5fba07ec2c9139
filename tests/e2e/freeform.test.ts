// A floating card moved with the mouse through the X server, in the shipped program: it is drawn
// where the pointer put it, and board.json keeps its new place and, over another column, that
// column.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type Desktop,
  type RunningProgram,
  run,
  startDesktop,
  startProgram,
  waitFor,
} from "./support/desktop";
import { grabScreen, pixel, type Rgb } from "./support/screen";
import { card, seedStores, twoColumns } from "./support/seed";
import { geometry, shownOverlay, type Geometry } from "./support/x11";

// The card lies inside "To do": with no padding the columns share the window less the 48px left
// margin, the sidebar and the gaps.
const placed = { freeformX: 0.1, freeformY: 0.3, freeformWidth: 0.12, freeformHeight: 0.1 };
const board = twoColumns(card("c1", "todo", 0, "Water the plants", { ...placed, freeformZ: 1 }));
const mint: Rgb = [0xd1, 0xfa, 0xe5];

interface StoredCard {
  columnId: string;
  freeformX: number;
  freeformY: number;
}

describe("a freeform card moved with the mouse in the real program", () => {
  let desktop: Desktop;
  let program: RunningProgram;
  let window: Geometry;

  const stored = (): StoredCard =>
    JSON.parse(readFileSync(join(desktop.dataDir, "board.json"), "utf8")).board.cards[0];
  /** Whether the screen shows the card's colour `inside` px into the card at fractions x, y. */
  const cardShownAt = async (x: number, y: number, name: string) => {
    const shot = await grabScreen(desktop, name);
    const [r, g, b] = pixel(
      shot,
      Math.round(window.x + x * window.width + 6),
      Math.round(window.y + (y + placed.freeformHeight) * window.height - 6),
    );
    return Math.max(Math.abs(r - mint[0]), Math.abs(g - mint[1]), Math.abs(b - mint[2])) <= 6;
  };
  /** Presses on the card's body and drags it by (dx, dy) in ten steps. */
  const drag = async (from: StoredCard, dx: number, dy: number) => {
    const x = Math.round(window.x + from.freeformX * window.width + 60);
    const y = Math.round(window.y + (from.freeformY + placed.freeformHeight / 2) * window.height);
    const steps = Array.from({ length: 10 }, (_, i) => [
      "mousemove",
      String(x + Math.round(((i + 1) * dx) / 10)),
      String(y + Math.round(((i + 1) * dy) / 10)),
      "sleep",
      "0.03",
    ]).flat();
    await run(desktop, "xdotool", [
      "mousemove",
      String(x),
      String(y),
      "sleep",
      "0.1",
      "mousedown",
      "1",
      ...steps,
      "mouseup",
      "1",
    ]);
  };

  beforeAll(async () => {
    desktop = await startDesktop({ windowManager: true });
    seedStores(desktop, { showOnLaunch: true, mode: "freeform", paddingH: 0, paddingV: 0 }, board);
    program = startProgram(desktop);
    const id = await waitFor(() => shownOverlay(desktop), 20_000, "the overlay");
    window = await geometry(desktop, id);
    await waitFor(
      async () => (await cardShownAt(placed.freeformX, placed.freeformY, "ff-start")) || undefined,
      // A busy machine starts the web view slowly.
      40_000,
      "the card drawn at its place",
    );
  });

  afterAll(async () => {
    await program?.stop();
    await desktop?.stop();
  });

  it("within its column: new fractions in board.json, drawn there", async () => {
    await drag(stored(), 160, 90);
    const x = placed.freeformX + 160 / window.width;
    const y = placed.freeformY + 90 / window.height;
    const saved = await waitFor(
      () => {
        const card = stored();
        return Math.abs(card.freeformX - x) < 1e-6 ? card : undefined;
      },
      10_000,
      "the moved card saved",
    );
    expect(saved.freeformY).toBeCloseTo(y, 6);
    expect(saved.columnId).toBe("todo");
    expect(await cardShownAt(x, y, "ff-moved")).toBe(true);
  });

  it("over another column: it becomes a card of that column", async () => {
    const from = stored();
    await drag(from, 800, 0);
    const x = from.freeformX + 800 / window.width;
    const saved = await waitFor(
      () => {
        const card = stored();
        return Math.abs(card.freeformX - x) < 1e-6 ? card : undefined;
      },
      10_000,
      "the card saved over the other column",
    );
    expect(saved.columnId).toBe("done");
    expect(saved.freeformY).toBeCloseTo(from.freeformY, 6);
  });
});
