import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { BoardStore, listenForFlush } from "../../../ui/model/boardStore";
import { migrateNestedBoard, migratePixelGeometry } from "../../../ui/model/persistence";
import type { Card, Column } from "../../../ui/model/types";
import { commands, fakeGeometry, hostWithStores, memoryStorage, settingsOf } from "./support";

const T0 = "2026-01-01T00:00:00.000Z";
const NOW = "2026-06-01T12:00:00.000Z";
const board = {
  columns: [{ id: "a", title: "A", order: 0, createdAt: T0, updatedAt: T0 }],
  cards: [
    {
      id: "p",
      content: "P",
      color: "lemon",
      columnId: "a",
      order: 0,
      createdAt: T0,
      updatedAt: T0,
    },
  ],
};
const DATA_FILE = "/home/u/kestro.json";

beforeEach(() => vi.useFakeTimers({ now: new Date(NOW) }));
afterEach(() => vi.useRealTimers());

function hostedStore(host = hostWithStores({ "board.json": { board } }), dataFilePath = "") {
  const settings = settingsOf({ dataFilePath });
  const store = new BoardStore({ bridge: host, settings, geometry: fakeGeometry(1920, 1080) });
  return { host, settings, store };
}

const saves = (host: ReturnType<typeof hostWithStores>) =>
  commands(host).filter((c) => c === "store|save" || c === "cmd_write_data_file").length;

describe("save scheduling", () => {
  it("writes a burst of twenty edits 100 ms apart once, 400 ms after the last", async () => {
    const { host, store } = hostedStore();
    await store.init();
    for (let i = 0; i < 20; i++) {
      store.updateCard("p", { content: `P${i}` });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(saves(host)).toBe(0);
    await vi.advanceTimersByTimeAsync(299);
    expect(saves(host)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves(host)).toBe(1);
    expect((host.files.get("board.json")!.board as typeof board).cards[0].content).toBe("P19");
  });

  it("a failed write is dropped and the next change writes again", async () => {
    const { host, store } = hostedStore();
    await store.init();
    host.handle("store|save", () => {
      throw "Disk full (os error 28)";
    });
    store.updateCard("p", { content: "lost for now" });
    await vi.advanceTimersByTimeAsync(400);
    host.handle("store|save", () => void host.files.set("board.json", { saved: true }));
    store.updateCard("p", { content: "kept" });
    await vi.advanceTimersByTimeAsync(400);
    expect(host.files.get("board.json")).toEqual({ saved: true });
  });

  it("flushSave writes a pending change at once, and the flush event is answered after it", async () => {
    const { host, store } = hostedStore();
    host.handle("app|flushed", () => null);
    await store.init();
    listenForFlush(host, store);
    store.updateCard("p", { content: "typed just before exit" });
    host.emit("flush-save", null);
    await vi.advanceTimersByTimeAsync(0);
    const order = commands(host).slice(-3);
    expect(order).toEqual(["store|set", "store|save", "app|flushed"]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves(host)).toBe(1);
  });
});

describe("loading", () => {
  it("without a host reads and writes local storage only", async () => {
    const storage = memoryStorage({ "kestro-board": JSON.stringify(board) });
    const store = new BoardStore({
      bridge: createHostBridge(undefined),
      storage,
      settings: settingsOf({ dataFilePath: "/ignored.json" }),
      geometry: fakeGeometry(),
    });
    await store.init();
    expect(store.cards.map((c) => c.id)).toEqual(["p"]);
    store.addColumn("B");
    await vi.advanceTimersByTimeAsync(400);
    expect(JSON.parse(storage.getItem("kestro-board")!).columns).toHaveLength(2);
  });

  it.each([
    { why: "no stored value", files: {} as Record<string, Record<string, unknown>> },
    {
      why: "an empty column list",
      files: { "board.json": { board: { columns: [], cards: board.cards } } },
    },
    { why: "a value that is no board", files: { "board.json": { board: "nonsense" } } },
  ])("an empty board comes from $why", async ({ files }) => {
    const { store } = hostedStore(hostWithStores(files));
    await store.init();
    expect(store.isEmpty.value).toBe(true);
    expect(store.cards).toEqual([]);
  });

  it("local storage that is not JSON counts as no board", async () => {
    const store = new BoardStore({
      bridge: createHostBridge(undefined),
      storage: memoryStorage({ "kestro-board": "{not json" }),
      geometry: fakeGeometry(),
    });
    await store.init();
    expect(store.isEmpty.value).toBe(true);
  });

  it("takes the host name, or Kestro when the host cannot tell", async () => {
    const { host, store } = hostedStore();
    await store.init();
    expect(store.hostName.value).toBe("My PC");
    host.handle("cmd_get_hostname", () => {
      throw "no name";
    });
    const again = new BoardStore({
      bridge: host,
      settings: settingsOf(),
      geometry: fakeGeometry(),
    });
    await again.init();
    expect(again.hostName.value).toBe("Kestro");
  });

  it("converts a stored nested board", async () => {
    const nested = {
      columns: [
        { id: "c1", title: "Todo", cards: [{ id: "k1", title: "Call", description: "the bank" }] },
        { id: "c2", title: "Done", cards: [] },
      ],
    };
    const { store } = hostedStore(hostWithStores({ "board.json": { board: nested } }));
    await store.init();
    expect(store.columns).toEqual([
      { id: "c1", title: "Todo", order: 0, createdAt: NOW, updatedAt: NOW },
      { id: "c2", title: "Done", order: 1, createdAt: NOW, updatedAt: NOW },
    ]);
    expect(store.cards).toEqual([
      {
        id: "k1",
        content: "Call\nthe bank",
        color: "lemon",
        columnId: "c1",
        order: 0,
        createdAt: NOW,
        updatedAt: NOW,
      },
    ]);
  });

  it("converts pixel geometry after loading and writes the board back once", async () => {
    const cards = [
      { ...board.cards[0], freeformX: 960, freeformY: 540 },
      { ...board.cards[0], id: "q", freeformX: 1.5, freeformY: 0.2 },
    ];
    const { host, store } = hostedStore(
      hostWithStores({ "board.json": { board: { ...board, cards } } }),
    );
    await store.init();
    const [pixels, fraction] = store.cards;
    expect(pixels.freeformX).toBe(0.5);
    expect(pixels.freeformY).toBe(0.5);
    expect(pixels.freeformWidth).toBe(0.125);
    expect(pixels.freeformHeight).toBeCloseTo(0.111, 3);
    expect(fraction).toMatchObject({ freeformX: 1.5, freeformY: 0.2 });
    await vi.advanceTimersByTimeAsync(400);
    expect(saves(host)).toBe(1);
  });
});

describe("migrations", () => {
  it.each([
    { why: "first column without cards", value: { columns: [{ id: "c", title: "T" }], cards: [] } },
    { why: "empty columns", value: { columns: [] } },
    { why: "not a record", value: "text" },
  ])("migrateNestedBoard leaves a value unchanged: $why", ({ value }) => {
    expect(migrateNestedBoard(value)).toBe(value);
  });

  it("migrateNestedBoard prefers content, keeps colour, drops an empty description", () => {
    const value = {
      columns: [
        {
          id: "c",
          title: "T",
          cards: [
            { id: "1", content: "body", title: "ignored", color: "rose" },
            { id: "2", title: "Only a title", description: "" },
            { id: "3" },
          ],
        },
      ],
    };
    const cards = (migrateNestedBoard(value) as { cards: Card[] }).cards;
    expect(cards.map((c) => [c.content, c.color, c.order])).toEqual([
      ["body", "rose", 0],
      ["Only a title", "lemon", 1],
      ["", "lemon", 2],
    ]);
  });

  it("migrateNestedBoard gives records without an id new, distinct ids", () => {
    const value = { columns: [{ title: "T", cards: [{ content: "one" }, { content: "two" }] }] };
    const { columns, cards } = migrateNestedBoard(value) as { columns: Column[]; cards: Card[] };
    const ids = [columns[0].id, ...cards.map((c) => c.id)];
    expect(new Set(ids).size).toBe(3);
    expect(ids.every((id) => /^[0-9a-z]{9,13}$/u.test(id))).toBe(true);
    expect(cards.map((c) => c.columnId)).toEqual([columns[0].id, columns[0].id]);
  });

  it("migratePixelGeometry uses 1920 × 1080 for a window that reads 0, and default sizes", () => {
    const card = { ...board.cards[0], freeformX: 480, freeformWidth: 480, freeformZ: 3 } as Card;
    const { cards, changed } = migratePixelGeometry([card], { width: 0, height: 0 });
    expect(changed).toBe(true);
    expect(cards[0]).toMatchObject({
      freeformX: 0.25,
      freeformY: 0,
      freeformWidth: 0.25,
      freeformHeight: 120 / 1080,
      freeformZ: 3,
    });
  });
});

describe("data file", () => {
  const documentText = JSON.stringify({
    sections: [{ gid: "s", name: "From file" }],
    data: [{ gid: "t", name: "Task", memberships: [{ section: { gid: "s" } }] }],
  });

  it("loads the board from the data file when its path is set", async () => {
    const host = hostWithStores({ "board.json": { board } });
    host.dataFiles.set(DATA_FILE, documentText);
    const { store } = hostedStore(host, DATA_FILE);
    await store.init();
    expect(store.columns.map((c) => c.title)).toEqual(["From file"]);
    expect(commands(host)).not.toContain("store|load");
  });

  it("a missing data file starts empty and the next write creates it", async () => {
    const { host, store } = hostedStore(hostWithStores(), DATA_FILE);
    await store.init();
    expect(store.isEmpty.value).toBe(true);
    expect(saves(host)).toBe(0);
    store.applyTemplate([{ title: "Tasks" }], []);
    await vi.advanceTimersByTimeAsync(400);
    const written = host.dataFiles.get(DATA_FILE)!;
    expect(JSON.parse(written).sections[0].name).toBe("Tasks");
    expect(JSON.parse(written).workspace).toEqual({
      gid: "my-pc",
      name: "My PC",
      resource_type: "workspace",
    });
  });

  it("a data file that is not JSON is kept beside itself before anything replaces it", async () => {
    const host = hostWithStores();
    host.dataFiles.set(DATA_FILE, "{ half a bo");
    const { store } = hostedStore(host, DATA_FILE);
    await store.init();
    expect(store.isEmpty.value).toBe(true);
    expect(host.dataFiles.get("/home/u/kestro.corrupt-20260601T120000Z.json")).toBe("{ half a bo");
    expect(host.dataFiles.get(DATA_FILE)).toBe("{ half a bo");
  });

  it("a board record in the data file whose card has no text is still written", async () => {
    const host = hostWithStores();
    const { content: _, ...textless } = board.cards[0];
    host.dataFiles.set(DATA_FILE, JSON.stringify({ columns: board.columns, cards: [textless] }));
    const { store } = hostedStore(host, DATA_FILE);
    await store.init();
    store.updateCard("p", { color: "mint" });
    await vi.advanceTimersByTimeAsync(400);
    const [task] = JSON.parse(host.dataFiles.get(DATA_FILE)!).data;
    expect(task).toMatchObject({ gid: "p", name: "", notes: "", kestro: { colorId: "mint" } });
  });

  it("after the path is cleared the next write goes to board.json", async () => {
    const host = hostWithStores();
    host.dataFiles.set(DATA_FILE, documentText);
    const { store, settings } = hostedStore(host, DATA_FILE);
    await store.init();
    settings.value = { ...settings.value, dataFilePath: "" };
    await store.saveToCurrentPath();
    const saved = host.files.get("board.json")!.board as typeof board;
    expect(saved.cards[0]).toMatchObject({ id: "t", content: "Task", columnId: "s" });
  });

  it("loadFromFile replaces the board with a readable file without writing", async () => {
    const { host, store, settings } = hostedStore();
    await store.init();
    host.dataFiles.set(DATA_FILE, documentText);
    settings.value = { ...settings.value, dataFilePath: DATA_FILE };
    await store.loadFromFile(DATA_FILE);
    expect(store.cards.map((c) => c.id)).toEqual(["t"]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves(host)).toBe(0);
  });

  it("loadFromFile writes the current board to a file that cannot be read", async () => {
    const { host, store, settings } = hostedStore();
    await store.init();
    settings.value = { ...settings.value, dataFilePath: DATA_FILE };
    await store.loadFromFile(DATA_FILE);
    expect(store.cards.map((c) => c.id)).toEqual(["p"]);
    expect(JSON.parse(host.dataFiles.get(DATA_FILE)!).data[0].gid).toBe("p");
  });
});
