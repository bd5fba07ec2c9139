// Board model speed at scale. Run: npx vitest bench --run --environment node bench/model.bench.ts
// Goals: one keystroke (updateCard with its signal propagation) at 2,000 cards ≤ 2 ms; each
// direction of the 10,000-card data file ≤ 50 ms. The JSON rows are the floor for the same data.
import { computed, effect } from "@preact/signals";
import { bench, describe } from "vitest";
import { createHostBridge } from "../ui/bridge/hostBridge";
import { BoardStore } from "../ui/model/boardStore";
import { defaultSettings } from "../ui/model/settings";
import {
  buildTaskDocument,
  parseTaskDocument,
  serializeTaskDocument,
} from "../ui/model/taskDocument";
import { cardPalette, type Board, type Card, type Column } from "../ui/model/types";

const T0 = "2026-01-01T00:00:00.000Z";

function boardOf(cardCount: number, columnCount = 10): Board {
  const columns: Column[] = Array.from({ length: columnCount }, (_, i) => ({
    id: `col${i}`,
    title: `Column ${i}`,
    order: i,
    createdAt: T0,
    updatedAt: T0,
  }));
  const cards: Card[] = Array.from({ length: cardCount }, (_, i) => ({
    id: `card${i}`,
    content: `Task number ${i}\nwith a second line of notes`,
    color: cardPalette[i % cardPalette.length].id,
    columnId: `col${i % columnCount}`,
    order: Math.floor(i / columnCount),
    ...(i % 2 ? { freeformX: (i % 97) / 100, freeformY: 0.25, freeformZ: i } : {}),
    createdAt: T0,
    updatedAt: T0,
  }));
  return { columns, cards };
}

function storeWith(board: Board): BoardStore {
  const text = JSON.stringify(board);
  const storage = {
    getItem: () => text,
    setItem: () => undefined,
  } as unknown as Storage;
  return new BoardStore({
    bridge: createHostBridge(undefined),
    storage,
    settings: { value: defaultSettings },
  });
}

describe("keystroke at 2,000 cards", async () => {
  const store = storeWith(boardOf(2000));
  await store.init();
  // What the views subscribe to: each column's sorted cards, and the edited card.
  const perColumn = store.columns.map((column) =>
    computed(() => {
      void store.board.value;
      return store.cardsForColumn(column.id);
    }),
  );
  let drawn = 0;
  for (const cards of perColumn) effect(() => void (drawn += cards.value.length));
  let n = 0;
  bench("updateCard + propagation (goal ≤ 2 ms)", () => {
    store.updateCard("card1234", { content: `typing ${n++}` });
  });
});

describe("data file at 10,000 cards: write", () => {
  const { columns, cards } = boardOf(10_000);
  const document = buildTaskDocument(columns, cards, "bench-host");
  bench("buildTaskDocument + stringify (goal ≤ 50 ms)", () => {
    serializeTaskDocument(buildTaskDocument(columns, cards, "bench-host"));
  });
  bench("floor: JSON.stringify of the document", () => {
    JSON.stringify(document, null, 2);
  });
});

describe("data file at 10,000 cards: read", () => {
  const { columns, cards } = boardOf(10_000);
  const text = serializeTaskDocument(buildTaskDocument(columns, cards, "bench-host"));
  bench("parse + parseTaskDocument (goal ≤ 50 ms)", () => {
    parseTaskDocument(JSON.parse(text));
  });
  bench("floor: JSON.parse of the document", () => {
    JSON.parse(text);
  });
});
