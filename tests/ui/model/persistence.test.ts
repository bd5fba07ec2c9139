import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { BoardStore } from "../../../ui/model/boardStore";
import { migrateNestedBoard, migratePixelGeometry } from "../../../ui/model/persistence";
import type { Card, Column } from "../../../ui/model/types";
import {
  commands,
  fakeGeometry,
  hostWithStores,
  logged,
  memoryStorage,
  settingsOf,
} from "./support";
import { action, board, DATA_FILE, hostedStore, noticeTexts, NOW, saves } from "./hostedBoard";

beforeEach(() => vi.useFakeTimers({ now: new Date(NOW) }));
afterEach(() => vi.useRealTimers());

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
    { why: "an empty column list", files: { "board.json": { board: { columns: [] } } } },
  ])("an empty board comes from $why", async ({ files }) => {
    const { store } = hostedStore(hostWithStores(files));
    await store.init();
    expect(store.isEmpty.value).toBe(true);
    expect(store.cards).toEqual([]);
  });

  it.each([
    {
      reply: { keptAside: "/d/board.json.corrupt-20260601T120000Z" },
      text: "board.json could not be read, so Kestro started without it. The old file was kept as /d/board.json.corrupt-20260601T120000Z.",
    },
    {
      reply: { unreadable: "/d/board.json", error: "Is a directory (os error 21)" },
      text: "Kestro cannot read /d/board.json (Is a directory (os error 21)), so it started without it and will not write over that file.",
    },
  ])(
    "a store set aside or unreadable is named in a notice and the log",
    async ({ reply, text }) => {
      const { host, store, notices } = hostedStore(hostWithStores());
      host.handle("store|load", () => reply);
      await store.init();
      expect(store.isEmpty.value).toBe(true);
      expect(noticeTexts(notices)).toEqual([text]);
      expect(logged(host)).toEqual([text]);
      action(notices, "Dismiss").run();
      expect(notices.items.value).toEqual([]);
    },
  );

  const card = (content: string, columnId: unknown) => ({
    ...board.cards[0],
    id: content,
    content,
    columnId,
  });
  it.each([
    { why: "a text", stored: "nonsense", columns: [], cards: [] },
    {
      why: "cards but no columns",
      stored: { cards: [card("one", "a"), card("two", "gone")] },
      columns: ["Recovered"],
      cards: ["one", "two"],
    },
    {
      why: "columns of the wrong type",
      stored: { columns: { a: {} }, cards: [card("one", "a")] },
      columns: ["Recovered"],
      cards: ["one"],
    },
  ])(
    "a stored board that is $why is kept aside, named in a notice, and its cards are kept",
    async ({ stored, columns, cards }) => {
      const host = hostWithStores({ "board.json": { board: stored } });
      const { store, notices } = hostedStore(host);
      await store.init();
      const aside = "/d/board.json.corrupt-20260601T120000Z";
      expect(host.files.get(aside)).toEqual({ board: stored });
      expect(noticeTexts(notices)[0]).toBe(
        `board.json could not be read, so Kestro started without it. The old file was kept as ${aside}.`,
      );
      expect(store.columns.map((c) => c.title)).toEqual(columns);
      expect(store.cards.map((c) => c.content)).toEqual(cards);
      // What was taken from it is written at once, without waiting for an edit.
      await vi.advanceTimersByTimeAsync(400);
      const saved = host.files.get("board.json")?.board as typeof board | undefined;
      expect(saved?.cards.map((c) => c.content) ?? []).toEqual(cards);
      if (cards.length > 0) {
        expect(noticeTexts(notices)[1]).toBe(
          'The cards found in board.json are in the column "Recovered".',
        );
      }
    },
  );

  it("cards whose column is not on the board go to a column Recovered, after the others", async () => {
    const stored = { columns: board.columns, cards: [card("kept", "a"), card("orphan", "gone")] };
    const host = hostWithStores({ "board.json": { board: stored } });
    const { store } = hostedStore(host);
    await store.init();
    expect(store.columns.map((c) => [c.title, c.order])).toEqual([
      ["A", 0],
      ["Recovered", 1],
    ]);
    expect(store.cardsForColumn(store.columns[1].id).map((c) => c.content)).toEqual(["orphan"]);
    expect(commands(host)).not.toContain("cmd_keep_store_aside");
  });

  it("gives stored records without an id their own ids, so removing one removes only it", async () => {
    const stored = {
      columns: [
        { title: "No id", order: 0 },
        { id: 7, title: "Seven", order: 1 },
      ],
      cards: [
        { content: "one", columnId: 7 },
        { content: "two", columnId: 7, id: "" },
      ],
    };
    const { store } = hostedStore(hostWithStores({ "board.json": { board: stored } }));
    await store.init();
    const ids = [store.columns[0].id, ...store.cards.map((c) => c.id)];
    expect(new Set(ids).size).toBe(3);
    expect(ids).not.toContain("");
    expect(store.cards.map((c) => c.columnId)).toEqual(["7", "7"]);
    store.removeCard(store.cards[0].id);
    expect(store.cards.map((c) => c.content)).toEqual(["two"]);
  });

  it("gives a card whose id an earlier card has its own, so both stay and are edited apart", async () => {
    const twice = (content: string) => ({ ...board.cards[0], content });
    const stored = { columns: board.columns, cards: [twice("first"), twice("second")] };
    const { store } = hostedStore(hostWithStores({ "board.json": { board: stored } }));
    await store.init();
    expect(store.cardsForColumn("a").map((c) => c.content)).toEqual(["first", "second"]);
    expect(store.cards[0].id).toBe("p");
    store.updateCard(store.cards[1].id, { content: "edited" });
    expect(store.cards.map((c) => c.content)).toEqual(["first", "edited"]);
  });

  it("local storage that is not JSON counts as no board, and the log says so", async () => {
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = new BoardStore({
      bridge: createHostBridge(undefined),
      storage: memoryStorage({ "kestro-board": "{not json" }),
      geometry: fakeGeometry(),
    });
    await store.init();
    expect(store.isEmpty.value).toBe(true);
    // Without a host the log is the console.
    expect(warned.mock.calls.flat().join("\n")).toContain(
      'The local record "kestro-board" cannot be read',
    );
    warned.mockRestore();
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

  describe("changed by another program", () => {
    const OURS = "/home/u/kestro.conflict-kestro-20260601T120000Z.json";
    /** The host finds the file changed at the next write: it keeps ours beside it, once. */
    function changeOutside(host: ReturnType<typeof hostWithStores>) {
      host.dataFiles.set(DATA_FILE, documentText);
      host.handle("cmd_write_data_file", (args) => {
        host.dataFiles.set(OURS, String(args.content));
        return { keptOurs: OURS };
      });
    }
    const titles = (text: string) =>
      (JSON.parse(text) as { data: { name: string }[] }).data.map((task) => task.name);

    it("loads the other version and names both files in a notice", async () => {
      const { host, store, notices } = hostedStore(hostWithStores(), DATA_FILE);
      await store.init();
      store.applyTemplate([{ title: "Tasks" }], [{ content: "typed", columnIndex: 0 }]);
      changeOutside(host);
      await vi.advanceTimersByTimeAsync(400);
      expect(titles(host.dataFiles.get(OURS)!)).toEqual(["typed"]);
      expect(store.columns.map((c) => c.title)).toEqual(["From file"]);
      expect(noticeTexts(notices)).toEqual([
        `${DATA_FILE} was changed by another program, so Kestro loaded that version. Your version was kept as ${OURS}.`,
      ]);
    });

    it("an edit made while the write was under way is written too before the board is replaced", async () => {
      const { host, store } = hostedStore(hostWithStores(), DATA_FILE);
      await store.init();
      store.applyTemplate([{ title: "Tasks" }], [{ content: "first", columnIndex: 0 }]);
      changeOutside(host);
      let release = () => {};
      const kept: string[] = [];
      host.handle("cmd_write_data_file", async (args) => {
        kept.push(String(args.content));
        if (kept.length === 1) await new Promise<void>((done) => (release = done));
        return { keptOurs: OURS };
      });
      await vi.advanceTimersByTimeAsync(400);
      store.updateCard(store.cards[0].id, { content: "second" });
      release();
      await vi.advanceTimersByTimeAsync(0);
      expect(kept.map(titles)).toEqual([["first"], ["second"]]);
      expect(store.columns.map((c) => c.title)).toEqual(["From file"]);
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
    expect(commands(host)).not.toContain("cmd_write_data_file");
  });

  it("a data file the host cannot keep aside is logged, not announced as kept", async () => {
    const host = hostWithStores();
    host.dataFiles.set(DATA_FILE, "{ half a bo");
    host.handle("cmd_keep_data_file_aside", () => {
      throw "Permission denied (os error 13)";
    });
    const { store, notices } = hostedStore(host, DATA_FILE);
    await store.init();
    expect(logged(host)).toContain(
      `${DATA_FILE} could not be kept aside: Permission denied (os error 13)`,
    );
    expect(noticeTexts(notices).some((text) => text.includes("was kept as"))).toBe(false);
    expect(host.dataFiles.get(DATA_FILE)).toBe("{ half a bo");
  });

  it("a data file nested deeper than any board is set aside as damaged", async () => {
    const depth = 100_000;
    const deep = `${"[".repeat(depth)}${"]".repeat(depth)}`;
    const text = `{"columns":[{"id":"a","title":"A","order":0}],"cards":[{"id":"p","content":"x","columnId":"a","order":0,"extra":${deep}}]}`;
    const host = hostWithStores();
    host.dataFiles.set(DATA_FILE, text);
    const { store, notices } = hostedStore(host, DATA_FILE);
    await store.init();
    expect(store.isEmpty.value).toBe(true);
    expect(host.dataFiles.get("/home/u/kestro.corrupt-20260601T120000Z.json")).toBe(text);
    expect(noticeTexts(notices)[0]).toContain("kestro.corrupt-20260601T120000Z.json");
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
