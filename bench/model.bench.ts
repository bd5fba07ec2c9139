// Board model speed at scale. Run: npx vitest bench --run --environment node bench/model.bench.ts
// Goals: one keystroke (updateCard with its signal propagation) at 2,000 cards ≤ 2 ms; each
// direction of the 10,000-card data file ≤ 50 ms. The JSON rows are the floor for the same data.
import { effect } from "@preact/signals";
import { bench, describe } from "vitest";
import { createHostBridge } from "../ui/bridge/hostBridge";
import { BoardStore } from "../ui/model/boardStore";
import { defaultSettings } from "../ui/model/settings";
import {
  buildTaskDocument,
  parseTaskDocument,
  serializeTaskDocument,
} from "../ui/model/taskDocument";
import type { Board } from "../ui/model/types";
import { boardOf } from "./boards";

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
  // What the views subscribe to: each column's sorted card ids, and each card its own record.
  let drawn = 0;
  for (const column of store.columns) {
    const ids = store.cardIdsOf(column.id);
    effect(() => void (drawn += ids.value.length));
  }
  for (const card of store.cards) {
    const record = store.cardById(card.id)!;
    effect(() => void (drawn += record.value.content.length));
  }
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
