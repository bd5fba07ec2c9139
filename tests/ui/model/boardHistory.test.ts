import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { HISTORY_LIMIT } from "../../../ui/model/boardHistory";
import { SAVE_DELAY_MS } from "../../../ui/model/boardSaving";
import { BoardStore, DELETED_NOTICE_MS } from "../../../ui/model/boardStore";
import { NoticeStore } from "../../../ui/model/notices";
import type { LayoutMode } from "../../../ui/model/settings";
import type { Board, Card } from "../../../ui/model/types";
import { card, column } from "../../support/boardItems";
import {
  fakeGeometry,
  hostWithStores,
  memoryStorage,
  rect,
  settingsOf,
  type FakeGeometry,
} from "./support";

const placed = (x: number, z: number): Partial<Card> => ({
  freeformX: x,
  freeformY: 0.1,
  freeformWidth: 0.1,
  freeformHeight: 0.1,
  freeformZ: z,
});
const startBoard: Board = {
  columns: [column("a", 0), column("b", 1), column("c", 2)],
  cards: [
    card("p", "a", 0, placed(0.05, 1)),
    card("q", "a", 1, { color: "rose", ...placed(0.1, 2) }),
    card("r", "b", 0, { fontSize: "large", ...placed(0.4, 3) }),
  ],
};

let geometry: FakeGeometry;
let announced: string[];
let notices: NoticeStore;

async function storeWith(board: Board = startBoard, mode: LayoutMode = "kanban") {
  const store = new BoardStore({
    bridge: createHostBridge(undefined),
    storage: memoryStorage({ "kestro-board": JSON.stringify(board) }),
    settings: settingsOf({ mode }),
    geometry,
    notices,
    announce: (text) => announced.push(text),
  });
  await store.init();
  return store;
}

const value = (store: BoardStore) => structuredClone(store.board.value);
const noticeTexts = () => notices.items.value.map((notice) => notice.text);
const undoButton = () => notices.items.value[0].actions!.find((a) => a.label === "Undo")!;

beforeEach(() => {
  geometry = fakeGeometry(1000, 500);
  geometry.columns = [
    { columnId: "a", rect: rect(0, 0, 300, 500) },
    { columnId: "b", rect: rect(300, 0, 600, 500) },
    { columnId: "c", rect: rect(600, 0, 900, 500) },
  ];
  announced = [];
  notices = new NoticeStore();
  vi.useFakeTimers({ now: new Date("2026-06-01T12:00:00.000Z") });
});
afterEach(() => vi.useRealTimers());

describe("each user action is one step", () => {
  it.each<{ step: string; what: string; mode?: LayoutMode; act: (store: BoardStore) => void }>([
    { step: "adding a card", what: "Card added", act: (s) => s.addCard("a") },
    {
      step: "adding a freeform card",
      what: "Card added",
      mode: "freeform",
      act: (s) => s.addFreeformCardAt(450, 250),
    },
    { step: "adding a column", what: "Column added", act: (s) => s.addColumn("New") },
    {
      step: "an editing session of a card's text",
      what: "Card text edited",
      act: (s) => {
        s.beginStep();
        for (const text of ["n", "no", "now"]) s.updateCard("p", { content: text });
        s.endStep();
      },
    },
    { step: "renaming a column", what: "Column renamed", act: (s) => s.renameColumn("b", "Doing") },
    {
      step: "a recolour",
      what: "Card colour changed",
      act: (s) => s.updateCard("p", { color: "mint" }),
    },
    {
      step: "a drop into another column",
      what: "Card moved",
      act: (s) => {
        s.beginStep();
        s.setColumnCards("a", ["q"]);
        s.setColumnCards("b", ["r", "p"]);
        s.endStep();
      },
    },
    {
      step: "a key-held card's whole journey",
      what: "Card moved",
      act: (s) => {
        s.beginStep();
        s.setColumnCards("a", ["q", "p"]);
        s.setColumnCards("a", ["q"]);
        s.setColumnCards("b", ["p", "r"]);
        s.setColumnCards("b", ["r", "p"]);
        s.endStep();
      },
    },
    {
      step: "a freeform move into another column",
      what: "Card moved",
      mode: "freeform",
      act: (s) => {
        s.beginStep();
        s.bringToFront("p");
        s.updateFreeformPosition("p", 200, 100);
        s.updateFreeformPosition("p", 400, 120);
        s.reassignCardByOverlap("p");
        s.endStep();
      },
    },
    {
      step: "a freeform resize from the left edge",
      what: "Card resized",
      mode: "freeform",
      act: (s) => {
        s.beginStep();
        s.updateFreeformSize("q", 180, 90);
        s.updateFreeformPosition("q", 80, 50);
        s.updateFreeformSize("q", 200, 100);
        s.updateFreeformPosition("q", 60, 50);
        s.endStep();
      },
    },
    { step: "deleting a card", what: "Card deleted", act: (s) => s.removeCard("q") },
    {
      step: "deleting a column with its cards",
      what: "Column deleted with 2 cards",
      act: (s) => s.removeColumn("a"),
    },
    {
      step: "reordering columns",
      what: "Columns reordered",
      act: (s) => s.reorderColumns([{ id: "c" }, { id: "a" }, { id: "b" }]),
    },
    { step: "a duplicate", what: "Card added", act: (s) => s.duplicateCard("p") },
  ])("$step: undo restores the board before it, redo the board after it", async (row) => {
    const store = await storeWith(startBoard, row.mode);
    const before = value(store);
    row.act(store);
    const after = value(store);
    expect(after).not.toEqual(before);

    store.undo();
    expect(value(store)).toStrictEqual(before);
    expect(announced).toEqual([`Undone: ${row.what}`]);
    // Nothing earlier to take back: the action was a single step.
    store.undo();
    expect(value(store)).toStrictEqual(before);

    store.redo();
    expect(value(store)).toStrictEqual(after);
    expect(announced.at(-1)).toBe(`Redone: ${row.what}`);
  });
});

describe("the history", () => {
  it("a new step clears what could be redone", async () => {
    const store = await storeWith();
    store.removeCard("p");
    store.undo();
    store.addColumn("New");
    const now = value(store);
    store.redo();
    expect(value(store)).toStrictEqual(now);
    expect(store.cards.map((c) => c.id)).toContain("p");
  });

  it(`keeps the last ${HISTORY_LIMIT} steps`, async () => {
    const store = await storeWith();
    for (let i = 0; i <= HISTORY_LIMIT; i++) store.addColumn(`New ${i}`);
    for (let i = 0; i <= HISTORY_LIMIT + 5; i++) store.undo();
    expect(store.sortedColumns().map((c) => c.title)).toEqual(["a", "b", "c", "New 0"]);
  });

  it("a drop back where the card was is no step", async () => {
    const store = await storeWith();
    store.removeCard("r");
    store.beginStep();
    store.setColumnCards("a", ["p", "q"]);
    store.endStep();
    store.undo();
    expect(store.cards.map((c) => c.id)).toEqual(["p", "q", "r"]);
  });

  it("the freeform places cards get at a switch of layout stay through undo and redo", async () => {
    const store = await storeWith({
      columns: [column("a", 0)],
      cards: [card("p", "a", 0), card("q", "a", 1)],
    });
    store.removeCard("q");
    geometry.cards.set("p", rect(100, 50, 300, 150));
    store.snapshotForFreeform();
    const p = store.cards[0];
    store.undo();
    expect(store.cards.map((c) => c.id)).toEqual(["p", "q"]);
    expect(store.cards[0]).toStrictEqual(p);
    store.redo();
    expect(store.cards).toStrictEqual([p]);
  });

  it("undo is saved like any edit, after the same delay", async () => {
    const host = hostWithStores({ "board.json": { board: startBoard } });
    const store = new BoardStore({ bridge: host, settings: settingsOf(), geometry, notices });
    await store.init();
    const savedIds = () =>
      (host.files.get("board.json")!.board as Board).cards.map((c) => c.id).join();
    store.removeCard("q");
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(savedIds()).toBe("p,r");
    store.undo();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(savedIds()).toBe("p,r");
    await vi.advanceTimersByTimeAsync(1);
    expect(savedIds()).toBe("p,q,r");
  });
});

describe("a board replaced from outside clears the history", () => {
  const DATA_FILE = "/home/u/kestro.json";
  const documentText = JSON.stringify({
    sections: [{ gid: "s", name: "From file" }],
    data: [{ gid: "t", name: "Task", memberships: [{ section: { gid: "s" } }] }],
  });

  it.each<{
    way: string;
    replace: (store: BoardStore, host: ReturnType<typeof hostWithStores>) => Promise<void>;
  }>([
    {
      way: "a template applied",
      replace: async (store) => store.applyTemplate([{ title: "Tasks" }], []),
    },
    {
      way: "a data file chosen",
      replace: async (store, host) => {
        host.dataFiles.set(DATA_FILE, documentText);
        await store.loadFromFile(DATA_FILE);
      },
    },
    {
      way: "a recovery restored",
      replace: async (store, host) => {
        host.handle("cmd_discard_recovery", () => null);
        await store.restoreRecovery({
          path: "/r/board.json",
          contents: JSON.stringify({ columns: [column("k", 0)], cards: [card("z", "k", 0)] }),
        });
      },
    },
    {
      way: "the data file changed by another program",
      replace: async (_store, host) => {
        host.dataFiles.set(DATA_FILE, documentText);
        host.handle("cmd_write_data_file", () => ({ keptOurs: "/home/u/ours.json" }));
        await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
      },
    },
  ])("$way", async ({ replace }) => {
    const host = hostWithStores({ "board.json": { board: startBoard } });
    const settings = settingsOf();
    const store = new BoardStore({ bridge: host, settings, geometry, notices });
    await store.init();
    settings.value = { ...settings.value, dataFilePath: DATA_FILE };
    store.removeCard("q");
    await replace(store, host);
    const replaced = value(store);
    expect(replaced.cards.map((c) => c.id)).not.toEqual(["p", "r"]);
    store.undo();
    expect(value(store)).toStrictEqual(replaced);
    expect(noticeTexts()).not.toContain("Card deleted");
  });
});

describe("the notice after a delete", () => {
  it("says what was deleted and its Undo brings it back", async () => {
    const store = await storeWith();
    const before = value(store);
    store.removeColumn("a");
    expect(noticeTexts()).toEqual(["Column deleted with 2 cards"]);
    undoButton().run();
    expect(value(store)).toStrictEqual(before);
    expect(noticeTexts()).toEqual([]);
  });

  it(`stands ${DELETED_NOTICE_MS / 1000} s, and a new delete replaces it`, async () => {
    const store = await storeWith();
    store.removeCard("p");
    await vi.advanceTimersByTimeAsync(DELETED_NOTICE_MS - 1000);
    store.removeColumn("b");
    expect(noticeTexts()).toEqual(["Column deleted with 1 card"]);
    await vi.advanceTimersByTimeAsync(DELETED_NOTICE_MS - 1);
    expect(noticeTexts()).toEqual(["Column deleted with 1 card"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(noticeTexts()).toEqual([]);
  });

  it("goes once another step is made, so its Undo never takes back something else", async () => {
    const store = await storeWith();
    store.removeCard("p");
    const stale = undoButton();
    store.addColumn("New");
    expect(noticeTexts()).toEqual([]);
    stale.run();
    expect(store.columns.map((c) => c.title)).toContain("New");
    expect(store.cards.map((c) => c.id)).toEqual(["q", "r"]);
  });
});
