import { describe, expect, it } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { BoardStore } from "../../../ui/model/boardStore";
import { boardTemplates } from "../../../ui/model/templates";
import { findSwatch } from "../../../ui/model/types";
import { fakeGeometry, memoryStorage, settingsOf } from "./support";

const template = (id: string) => boardTemplates.find((t) => t.id === id)!;

function applied(id: string): BoardStore {
  const store = new BoardStore({
    bridge: createHostBridge(undefined),
    storage: memoryStorage(),
    settings: settingsOf({ mode: "freeform" }),
    geometry: fakeGeometry(),
  });
  const { columns, cards } = template(id);
  store.applyTemplate(columns, cards);
  return store;
}

describe("board templates", () => {
  it("offers the four boards in tile order, every card in a real column and colour", () => {
    expect(boardTemplates.map((t) => [t.id, t.name, t.columns.length, t.cards.length])).toEqual([
      ["software", "Software Dev", 4, 4],
      ["project", "Project Management", 4, 3],
      ["personal", "Personal", 3, 3],
      ["blank", "Blank Board", 1, 0],
    ]);
    for (const t of boardTemplates) {
      for (const card of t.cards) {
        expect(t.columns[card.columnIndex]).toBeDefined();
        expect(findSwatch(card.color)).toBeDefined();
      }
    }
  });

  it("software: orders follow the whole card list, with no freeform fields in freeform mode", () => {
    const store = applied("software");
    const byTitle = store
      .sortedColumns()
      .map((c) => [c.title, store.cardsForColumn(c.id).map((card) => [card.content, card.order])]);
    expect(byTitle).toEqual([
      [
        "Backlog",
        [
          ["Set up CI pipeline", 0],
          ["Design login page", 1],
        ],
      ],
      ["In Progress", [["Fix navbar overflow", 2]]],
      ["Review", [["Write unit tests", 3]]],
      ["Done", []],
    ]);
    expect(store.cards.some((c) => "freeformX" in c || "fontSize" in c)).toBe(false);
  });

  // What each board is once applied: its columns left to right, and in each its cards top to
  // bottom as [content, colour, order]. A card's order is its place in the template's whole list.
  it.each([
    {
      id: "software",
      description: "Track features from backlog to shipped",
      board: [
        [
          "Backlog",
          [
            ["Set up CI pipeline", "sky", 0],
            ["Design login page", "lavender", 1],
          ],
        ],
        ["In Progress", [["Fix navbar overflow", "peach", 2]]],
        ["Review", [["Write unit tests", "mint", 3]]],
        ["Done", []],
      ],
    },
    {
      id: "project",
      description: "Organize ideas through completion",
      board: [
        ["Ideas", [["Research competitors", "lavender", 0]]],
        ["To Do", [["Draft project timeline", "sky", 1]]],
        ["Doing", [["Weekly team sync", "mint", 2]]],
        ["Done", []],
      ],
    },
    {
      id: "personal",
      description: "Simple task tracking",
      board: [
        [
          "Tasks",
          [
            ["Grocery shopping", "lemon", 0],
            ["Book dentist appointment", "rose", 1],
          ],
        ],
        ["In Progress", [["Read chapter 5", "mint", 2]]],
        ["Done", []],
      ],
    },
    { id: "blank", description: "Start from scratch", board: [["Tasks", []]] },
  ])("$id: its columns in order, each card in its column, colour and place", (expected) => {
    expect(template(expected.id).description).toBe(expected.description);
    const store = applied(expected.id);
    const columns = store.sortedColumns();
    expect(columns.map((c) => c.order)).toEqual(columns.map((_, index) => index));
    const board = columns.map((c) => [
      c.title,
      store.cardsForColumn(c.id).map((card) => [card.content, card.color, card.order]),
    ]);
    expect(board).toEqual(expected.board);
  });

  it("each apply makes fresh ids and one shared time, and replaces the board before it", () => {
    const store = applied("software");
    const before = new Set([...store.columns, ...store.cards].map((record) => record.id));
    const { columns, cards } = template("software");
    store.applyTemplate(columns, cards);
    const records = [...store.columns, ...store.cards];
    const ids = records.map((record) => record.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.filter((id) => before.has(id))).toEqual([]);
    expect(store.columns).toHaveLength(4);
    expect(store.cards).toHaveLength(4);
    const times = new Set(records.flatMap((record) => [record.createdAt, record.updatedAt]));
    expect(times.size).toBe(1);
    expect([...times][0]).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("blank: one column Tasks, no cards, and the board is no longer empty", () => {
    const store = applied("blank");
    expect(store.columns.map((c) => c.title)).toEqual(["Tasks"]);
    expect(store.cards).toEqual([]);
    expect(store.isEmpty.value).toBe(false);
  });
});
