import { effect } from "@preact/signals";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { BoardStore } from "../../../ui/model/boardStore";
import type { Settings } from "../../../ui/model/settings";
import type { Card, Column } from "../../../ui/model/types";
import { card, column, T0 } from "../../support/boardItems";
import { fakeGeometry, memoryStorage, rect, settingsOf, type FakeGeometry } from "./support";

let geometry: FakeGeometry;

async function storeWith(
  columns: Column[],
  cards: Card[] = [],
  settings: Partial<Settings> = {},
): Promise<BoardStore> {
  const store = new BoardStore({
    bridge: createHostBridge(undefined),
    storage: memoryStorage({ "kestro-board": JSON.stringify({ columns, cards }) }),
    settings: settingsOf(settings),
    geometry,
  });
  await store.init();
  return store;
}

const orders = (store: BoardStore, columnId: string) =>
  store.cardsForColumn(columnId).map((c) => [c.id, c.order]);
const only = (store: BoardStore, id: string) => store.cards.find((c) => c.id === id)!;
const newest = (store: BoardStore) => store.cards[store.cards.length - 1];

beforeEach(() => {
  geometry = fakeGeometry(1000, 500);
  vi.useFakeTimers({ now: new Date("2026-06-01T12:00:00.000Z") });
});
afterEach(() => vi.useRealTimers());

describe("columns", () => {
  it.each([
    { existing: [], expected: 0 },
    { existing: [0, 1, 5], expected: 6 },
    { existing: [3, -2], expected: 4 },
  ])("addColumn after orders $existing gets order $expected", async ({ existing, expected }) => {
    const store = await storeWith(existing.map((order, i) => column(`c${i}`, order)));
    store.addColumn("New");
    expect(store.columns.at(-1)).toMatchObject({ title: "New", order: expected });
    expect(store.columns.at(-1)!.createdAt).toBe("2026-06-01T12:00:00.000Z");
    expect(store.isEmpty.value).toBe(false);
  });

  it("removeColumn drops its cards and leaves the other orders as they were", async () => {
    const store = await storeWith(
      [column("a", 0), column("b", 1), column("c", 2)],
      [card("x", "b", 0), card("y", "a", 0)],
    );
    store.removeColumn("b");
    expect(store.sortedColumns().map((c) => [c.id, c.order])).toEqual([
      ["a", 0],
      ["c", 2],
    ]);
    expect(store.cards.map((c) => c.id)).toEqual(["y"]);
  });

  it("reorderColumns numbers the listed columns by position and leaves the rest", async () => {
    const store = await storeWith([column("a", 0), column("b", 1), column("c", 7)]);
    store.reorderColumns([column("b", 1), column("a", 0)]);
    expect(store.columns.map((c) => [c.id, c.order, c.updatedAt !== T0])).toEqual([
      ["a", 1, true],
      ["b", 0, true],
      ["c", 7, false],
    ]);
  });

  it("sortedColumns keeps the stored sequence for equal orders", async () => {
    const store = await storeWith([column("b", 1), column("a", 0), column("c", 1)]);
    expect(store.sortedColumns().map((c) => c.id)).toEqual(["a", "b", "c"]);
  });

  it("isEmpty follows the column list", async () => {
    const store = await storeWith([column("a", 0)]);
    store.removeColumn("a");
    expect(store.isEmpty.value).toBe(true);
  });
});

describe("addCard", () => {
  it("appends after the highest order in kanban mode, also with a source card", async () => {
    const store = await storeWith(
      [column("a", 0)],
      [card("p", "a", 0), card("q", "a", 1, { freeformX: 0.5, freeformY: 0.5 }), card("r", "a", 4)],
    );
    store.addCard("a", "rose", "q");
    const added = newest(store);
    expect(added).toMatchObject({ content: "", color: "rose", columnId: "a", order: 5 });
    expect(added).not.toHaveProperty("freeformX");
    expect(added).not.toHaveProperty("fontSize");
    expect(store.editCardId.value).toBe(added.id);
  });

  it("cascades by the number of positioned siblings in freeform mode", async () => {
    const store = await storeWith(
      [column("a", 0), column("b", 1)],
      [
        card("p", "a", 0, { freeformX: 0.3, freeformY: 0.3, freeformZ: 4 }),
        card("q", "a", 1, { freeformX: 0.4, freeformY: 0.4 }),
        card("r", "a", 2),
        card("s", "b", 0, { freeformX: 0.5, freeformY: 0.5, freeformZ: 9 }),
      ],
      { mode: "freeform" },
    );
    store.addCard("a");
    const added = newest(store);
    expect(added.freeformX).toBeCloseTo(0.11);
    expect(added.freeformY).toBeCloseTo(0.22);
    expect(added).toMatchObject({
      freeformWidth: 0.12,
      freeformHeight: 0.08,
      freeformZ: 10,
      order: 3,
    });
  });

  it("places a copy 30 px right and down of a positioned source card", async () => {
    const store = await storeWith(
      [column("a", 0)],
      [card("p", "a", 0, { freeformX: 0.2, freeformY: 0.4, freeformWidth: 0.3 })],
      { mode: "freeform" },
    );
    store.addCard("a", undefined, "p");
    const added = newest(store);
    expect(added.freeformX).toBeCloseTo(0.23);
    expect(added.freeformY).toBeCloseTo(0.46);
    expect(added).toMatchObject({
      freeformWidth: 0.3,
      freeformHeight: 0.08,
      freeformZ: 1,
      order: 1,
    });
  });

  it("falls back to a 1920 × 1080 window while the window reads 0", async () => {
    const store = await storeWith(
      [column("a", 0)],
      [card("p", "a", 0, { freeformX: 0, freeformY: 0 })],
      { mode: "freeform" },
    );
    geometry.width = 0;
    geometry.height = 0;
    store.addCard("a");
    expect(newest(store).freeformX).toBeCloseTo(0.05 + 30 / 1920);
    expect(newest(store).freeformY).toBeCloseTo(0.1 + 30 / 1080);
  });

  it.each([
    { size: "normal", expected: undefined },
    { size: "small", expected: "small" },
    { size: "large", expected: "large" },
  ] as const)("gives new cards the default font size $size", async ({ size, expected }) => {
    const store = await storeWith([column("a", 0)], [], { defaultFontSize: size });
    store.addCard("a");
    store.addFreeformCardAt(10, 10);
    expect(store.cards.map((c) => c.fontSize)).toEqual([expected, expected]);
    expect("fontSize" in store.cards[0]).toBe(expected !== undefined);
  });
});

describe("addFreeformCardAt", () => {
  it("centres the card on the point in the column under it, numbered by count", async () => {
    const store = await storeWith(
      [column("a", 0), column("b", 1)],
      [card("p", "b", 5, { freeformZ: 3 }), card("q", "b", 9)],
    );
    geometry.columns = [
      { columnId: "a", rect: rect(0, 0, 400, 500) },
      { columnId: "b", rect: rect(400, 0, 800, 500) },
    ];
    store.addFreeformCardAt(600, 250);
    expect(newest(store)).toMatchObject({
      columnId: "b",
      order: 2,
      freeformX: (600 - 60) / 1000,
      freeformY: (250 - 20) / 500,
      freeformWidth: 0.12,
      freeformHeight: 0.08,
      freeformZ: 4,
    });
    expect(store.consumeEditCardId()).toBe(newest(store).id);
  });

  it("uses the first stored column when the card touches none", async () => {
    const store = await storeWith([column("late", 5), column("first", 0)]);
    geometry.columns = [{ columnId: "first", rect: rect(0, 0, 100, 100) }];
    store.addFreeformCardAt(900, 400);
    expect(newest(store).columnId).toBe("late");
  });

  it("does nothing without columns", async () => {
    const store = await storeWith([]);
    const save = vi.spyOn(store, "scheduleSave");
    store.addFreeformCardAt(10, 10);
    expect(store.cards).toEqual([]);
    expect(save).not.toHaveBeenCalled();
  });
});

describe("card edits", () => {
  it("updateCard merges the changes, stamps updatedAt and saves", async () => {
    const store = await storeWith([column("a", 0)], [card("p", "a", 0)]);
    const save = vi.spyOn(store, "scheduleSave");
    store.updateCard("p", { content: "Hello\nworld", color: "mint" });
    expect(only(store, "p")).toMatchObject({
      content: "Hello\nworld",
      color: "mint",
      createdAt: T0,
      updatedAt: "2026-06-01T12:00:00.000Z",
    });
    expect(save).toHaveBeenCalledOnce();
  });

  it("removeCard leaves a gap that keeps the display order", async () => {
    const store = await storeWith(
      [column("a", 0)],
      [card("p", "a", 0), card("q", "a", 1), card("r", "a", 2)],
    );
    store.removeCard("q");
    expect(orders(store, "a")).toEqual([
      ["p", 0],
      ["r", 2],
    ]);
  });

  it("duplicateCard puts a fresh copy right after its source and renumbers the column", async () => {
    const freeform = { freeformX: 0.1, freeformY: 0.2, freeformWidth: 0.3, freeformZ: 7 };
    const store = await storeWith(
      [column("a", 0), column("b", 1)],
      [card("p", "a", 0), card("q", "a", 1, freeform), card("r", "a", 2), card("z", "b", 8)],
    );
    store.duplicateCard("q");
    const copy = newest(store);
    expect(orders(store, "a")).toEqual([
      ["p", 0],
      ["q", 1],
      [copy.id, 2],
      ["r", 3],
    ]);
    expect(copy).toMatchObject({
      ...freeform,
      content: "note q",
      createdAt: "2026-06-01T12:00:00.000Z",
    });
    expect(copy.id).not.toBe("q");
    expect(only(store, "z").order).toBe(8);
    expect(only(store, "r").updatedAt).toBe(T0);
  });

  it("setColumnCards moves the listed cards and numbers them by position", async () => {
    const store = await storeWith(
      [column("a", 0), column("b", 1)],
      [card("p", "a", 0), card("q", "a", 1), card("r", "b", 0), card("s", "b", 3)],
    );
    store.setColumnCards("b", ["q", "r", "missing"]);
    expect(orders(store, "b")).toEqual([
      ["q", 0],
      ["r", 1],
      ["s", 3],
    ]);
    expect(orders(store, "a")).toEqual([["p", 0]]);
  });

  it.each([
    ["updateCard", (s: BoardStore) => s.updateCard("missing", { content: "x" })],
    ["renameColumn", (s: BoardStore) => s.renameColumn("missing", "x")],
    ["duplicateCard", (s: BoardStore) => s.duplicateCard("missing")],
    ["updateFreeformPosition", (s: BoardStore) => s.updateFreeformPosition("missing", 1, 1)],
    ["updateFreeformSize", (s: BoardStore) => s.updateFreeformSize("missing", 1, 1)],
    ["bringToFront", (s: BoardStore) => s.bringToFront("missing")],
    ["reassignCardByOverlap", (s: BoardStore) => s.reassignCardByOverlap("p")],
  ])("%s with an unknown id (or no position) changes nothing and saves nothing", async (_, act) => {
    const store = await storeWith([column("a", 0)], [card("p", "a", 0)]);
    const before = store.board.value;
    const save = vi.spyOn(store, "scheduleSave");
    act(store);
    expect(store.board.value).toBe(before);
    expect(save).not.toHaveBeenCalled();
  });

  it.each([
    ["removeCard", (s: BoardStore) => s.removeCard("missing")],
    ["removeColumn", (s: BoardStore) => s.removeColumn("missing")],
    ["reorderColumns", (s: BoardStore) => s.reorderColumns([{ id: "missing" }])],
    ["setColumnCards", (s: BoardStore) => s.setColumnCards("a", ["missing"])],
  ])("%s with an unknown id still schedules a save", async (_, act) => {
    const store = await storeWith([column("a", 0)], [card("p", "a", 0)]);
    const save = vi.spyOn(store, "scheduleSave");
    act(store);
    expect(save).toHaveBeenCalledOnce();
  });
});

describe("overlap", () => {
  beforeEach(() => {
    geometry.columns = [
      { columnId: undefined, rect: rect(0, 0, 1000, 500) },
      { columnId: "a", rect: rect(0, 0, 300, 500) },
      { columnId: "b", rect: rect(300, 0, 600, 500) },
      { columnId: "c", rect: rect(600, 0, 900, 500) },
    ];
  });

  it.each([
    { box: [250, 10, 100, 50], expected: "a", why: "equal overlap: the earlier column" },
    { box: [260, 10, 100, 50], expected: "b", why: "the larger overlap" },
    { box: [900, 10, 50, 50], expected: null, why: "touching an edge is no overlap" },
    { box: [950, 10, 50, 50], expected: null, why: "only an element without id" },
  ])("findOverlappingColumn: $why", async ({ box, expected }) => {
    const store = await storeWith([column("a", 0), column("b", 1), column("c", 2)]);
    const [left, top, width, height] = box;
    expect(store.findOverlappingColumn(left, top, width, height)).toBe(expected);
  });

  it("reassignCardByOverlap moves a card into the column under it and keeps its order", async () => {
    const store = await storeWith(
      [column("a", 0), column("b", 1)],
      [card("p", "a", 4, { freeformX: 0.35, freeformY: 0.1 })],
    );
    store.reassignCardByOverlap("p");
    expect(only(store, "p")).toMatchObject({ columnId: "b", order: 4 });
  });

  it("reassignCardByOverlap keeps the column and saves nothing when no column is under it", async () => {
    const store = await storeWith(
      [column("a", 0), column("b", 1)],
      [card("p", "a", 0, { freeformX: 0.95, freeformY: 0.1 })],
    );
    geometry.columns = geometry.columns.slice(1);
    const save = vi.spyOn(store, "scheduleSave");
    store.reassignCardByOverlap("p");
    expect(only(store, "p").columnId).toBe("a");
    expect(save).not.toHaveBeenCalled();
  });
});

describe("freeform geometry", () => {
  it("snapshotForFreeform copies visible rectangles as fractions, keeping z and updatedAt", async () => {
    const store = await storeWith(
      [column("a", 0)],
      [card("p", "a", 0, { freeformZ: 5 }), card("q", "a", 1, { freeformX: 0.9, freeformY: 0.9 })],
    );
    geometry.cards.set("p", rect(100, 50, 300, 150));
    store.snapshotForFreeform();
    expect(only(store, "p")).toMatchObject({
      freeformX: 0.1,
      freeformY: 0.1,
      freeformWidth: 0.2,
      freeformHeight: 0.2,
      freeformZ: 5,
      updatedAt: T0,
    });
    expect(only(store, "q")).toMatchObject({ freeformX: 0.9, freeformY: 0.9 });
  });

  it.each([
    { why: "far left keeps 30 px", window: 1000, width: 0.2, at: [-500, -10], expected: [-170, 0] },
    {
      why: "far right keeps 30 px",
      window: 1000,
      width: 0.2,
      at: [5000, 900],
      expected: [970, 470],
    },
    { why: "inside is unchanged", window: 1000, width: 0.2, at: [120, 80], expected: [120, 80] },
    {
      why: "missing width reads 0.12",
      window: 1000,
      width: undefined,
      at: [-500, 0],
      expected: [-90, 0],
    },
    { why: "the lower bound wins", window: 50, width: 0.1, at: [-500, 0], expected: [25, 0] },
  ])("updateFreeformPosition clamps: $why", async ({ window, width, at, expected }) => {
    const store = await storeWith([column("a", 0)], [card("p", "a", 0, { freeformWidth: width })]);
    geometry.width = window;
    store.updateFreeformPosition("p", at[0], at[1]);
    const moved = only(store, "p");
    expect(moved.freeformX! * geometry.width).toBeCloseTo(expected[0]);
    expect(moved.freeformY! * geometry.height).toBeCloseTo(expected[1]);
  });

  it("updateFreeformSize stores the size as fractions without clamping", async () => {
    const store = await storeWith([column("a", 0)], [card("p", "a", 0)]);
    store.updateFreeformSize("p", 5, 1000);
    expect(only(store, "p")).toMatchObject({ freeformWidth: 0.005, freeformHeight: 2 });
  });

  it("bringToFront raises the card one above the highest", async () => {
    const store = await storeWith(
      [column("a", 0)],
      [card("p", "a", 0, { freeformZ: 3 }), card("q", "a", 1), card("r", "a", 2, { freeformZ: 8 })],
    );
    store.bringToFront("q");
    expect(store.cards.map((c) => c.freeformZ)).toEqual([3, 9, 8]);
  });

  it("bringToFront above 1000 renumbers every stacked card 1..n, the raised one last", async () => {
    const store = await storeWith(
      [column("a", 0)],
      [
        card("p", "a", 0, { freeformZ: 1001 }),
        card("q", "a", 1, { freeformZ: 2 }),
        card("r", "a", 2),
        card("s", "a", 3, { freeformZ: 2 }),
      ],
    );
    store.bringToFront("q");
    expect(store.cards.map((c) => [c.id, c.freeformZ])).toEqual([
      ["p", 2],
      ["q", 3],
      ["r", undefined],
      ["s", 1],
    ]);
  });
});

describe("applyTemplate", () => {
  it("replaces the board with fresh records numbered by template position", async () => {
    const store = await storeWith([column("old", 0)], [card("old-card", "old", 0)]);
    store.applyTemplate(
      [{ title: "A" }, { title: "B" }],
      [
        { content: "one", columnIndex: 0, color: "sky" },
        { content: "two", columnIndex: 1 },
        { content: "three", columnIndex: 0 },
      ],
    );
    const [a, b] = store.sortedColumns();
    expect([a.title, a.order, b.title, b.order]).toEqual(["A", 0, "B", 1]);
    expect(store.cardsForColumn(a.id).map((c) => [c.content, c.order, c.color])).toEqual([
      ["one", 0, "sky"],
      ["three", 2, "lemon"],
    ]);
    expect(store.cardsForColumn(b.id).map((c) => c.order)).toEqual([1]);
    expect(store.cards.every((c) => c.createdAt === a.createdAt && !("freeformX" in c))).toBe(true);
    expect(store.cards.some((c) => c.id === "old-card")).toBe(false);

    const firstIds = store.cards.map((c) => c.id);
    store.applyTemplate([{ title: "A" }], [{ content: "one", columnIndex: 0 }]);
    expect(firstIds).not.toContain(store.cards[0].id);
  });
});

describe("observability", () => {
  it("consumeEditCardId hands out a new card's id exactly once", async () => {
    const store = await storeWith([column("a", 0)]);
    store.addCard("a");
    const id = newest(store).id;
    expect(store.consumeEditCardId()).toBe(id);
    expect(store.consumeEditCardId()).toBeNull();
  });

  it("a column's card ids stay one list through edits and follow joins, leaves and moves", async () => {
    const store = await storeWith(
      [column("a", 0), column("b", 1)],
      [card("p", "a", 1), card("q", "a", 0), card("r", "b", 0)],
    );
    const ids = store.cardIdsOf("a");
    const first = ids.value;
    expect(first).toEqual(["q", "p"]);
    store.updateCard("p", { content: "edited", color: "sky" });
    store.updateCard("r", { order: 5 });
    store.updateFreeformPosition("q", 10, 10);
    expect(ids.value).toBe(first);
    store.updateCard("p", { order: -1 });
    expect(ids.value).toEqual(["p", "q"]);
    store.updateCard("r", { columnId: "a" });
    expect(ids.value).toEqual(["p", "q", "r"]);
    store.removeCard("q");
    expect(ids.value).toEqual(["p", "r"]);
    expect(store.cardIdsOf("b").value).toEqual([]);
  });

  it("all card ids stay one list through moves between columns and follow adds and removals", async () => {
    const store = await storeWith(
      [column("a", 0), column("b", 1)],
      [card("p", "a", 1), card("q", "a", 0)],
    );
    const ids = store.cardIds;
    const first = ids.value;
    expect(first).toEqual(["p", "q"]);
    store.updateCard("p", { columnId: "b", order: 7 });
    store.bringToFront("q");
    expect(ids.value).toBe(first);
    store.addCard("b");
    expect(ids.value).toEqual(["p", "q", newest(store).id]);
    store.removeCard("p");
    expect(ids.value).toEqual(["q", newest(store).id]);
  });

  it("every operation publishes a new board to subscribers", async () => {
    const store = await storeWith([column("a", 0)], [card("p", "a", 0)]);
    const seen: string[] = [];
    const stop = effect(() => void seen.push(store.board.value.cards[0].content));
    store.updateCard("p", { content: "edited" });
    stop();
    expect(seen).toEqual(["note p", "edited"]);
  });
});
