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

  it("blank: one column Tasks, no cards, and the board is no longer empty", () => {
    const store = applied("blank");
    expect(store.columns.map((c) => c.title)).toEqual(["Tasks"]);
    expect(store.cards).toEqual([]);
    expect(store.isEmpty.value).toBe(false);
  });
});
