import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { listenForFlush } from "../../../ui/model/boardStore";
import { action, board, DATA_FILE, hostedStore, noticeTexts, NOW, saves } from "./hostedBoard";
import { commands, hostWithStores, logged } from "./support";

beforeEach(() => vi.useFakeTimers({ now: new Date(NOW) }));
afterEach(() => vi.useRealTimers());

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

  it("a flush the host cannot be told about reaches the log", async () => {
    const { host, store } = hostedStore();
    host.handle("app|flushed", () => {
      throw "Command app|flushed not allowed";
    });
    await store.init();
    listenForFlush(host, store);
    host.emit("flush-save", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(logged(host)).toEqual([
      "The host was not told the board is saved: Command app|flushed not allowed",
    ]);
  });
});

describe("a failing save", () => {
  const READ_ONLY = "Read-only file system (os error 30)";
  /** Makes every save fail with `error`, noting when each was tried. */
  function failSaves(host: ReturnType<typeof hostWithStores>, error = READ_ONLY) {
    const tried: number[] = [];
    host.handle("store|save", () => {
      tried.push(Date.now());
      throw error;
    });
    return tried;
  }
  const gaps = (times: number[]) => times.slice(1).map((time, i) => time - times[i]);

  it("keeps the board unsaved and says so until a save works, retrying ever less often", async () => {
    const { host, store, notices } = hostedStore();
    host.handle("cmd_write_recovery", () => "/state/com.kestro.app/recovery/board.json");
    host.handle("cmd_discard_recovery", () => null);
    await store.init();
    const tried = failSaves(host);
    store.updateCard("p", { content: "typed" });
    await vi.advanceTimersByTimeAsync(400);
    expect(store.saveProblem.value).toEqual({ error: READ_ONLY, file: "board.json" });
    expect(noticeTexts(notices)).toEqual([
      `Changes not saved to board.json: ${READ_ONLY}. Kestro keeps them and tries again.`,
    ]);
    expect(store.cards[0].content).toBe("typed");

    await vi.advanceTimersByTimeAsync(180_000);
    expect(gaps(tried).slice(0, 8)).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
    expect(notices.items.value).toHaveLength(1);
    // Each retry fails the same way: the log hears of it once.
    expect(logged(host)).toEqual([
      `The board could not be saved to board.json: ${READ_ONLY}`,
      "The unsaved board is kept in /state/com.kestro.app/recovery/board.json until it can be saved",
    ]);

    host.handle("store|save", (args) => void host.files.set(String(args.path), { saved: true }));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(host.files.get("board.json")).toEqual({ saved: true });
    expect(store.saveProblem.value).toBeNull();
    expect(notices.items.value).toEqual([]);
    const calls = host.calls.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(host.calls.length).toBe(calls);
  });

  it("the next edit writes 400 ms after it, not at the next retry", async () => {
    const { host, store } = hostedStore();
    await store.init();
    const tried = failSaves(host);
    store.updateCard("p", { content: "one" });
    await vi.advanceTimersByTimeAsync(400 + 1000 + 2000 + 4000 + 8000);
    expect(tried).toHaveLength(5);
    store.updateCard("p", { content: "two" });
    await vi.advanceTimersByTimeAsync(400);
    expect(tried).toHaveLength(6);
  });

  it("names the data file when that is where the board goes", async () => {
    const host = hostWithStores();
    host.handle("cmd_write_data_file", () => {
      throw "No space left on device (os error 28)";
    });
    const { store, notices } = hostedStore(host, DATA_FILE);
    await store.init();
    store.applyTemplate([{ title: "Tasks" }], []);
    await vi.advanceTimersByTimeAsync(400);
    expect(noticeTexts(notices)[0]).toBe(
      `Changes not saved to ${DATA_FILE}: No space left on device (os error 28). Kestro keeps them and tries again.`,
    );
  });

  it("at exit the unsaved board goes to the recovery file before the host hears it is done", async () => {
    const { host, store } = hostedStore();
    const kept: string[] = [];
    host.handle("cmd_write_recovery", (args) => {
      kept.push(String(args.contents));
      return "/state/com.kestro.app/recovery/board.json";
    });
    host.handle("app|flushed", () => null);
    await store.init();
    listenForFlush(host, store);
    failSaves(host);
    store.updateCard("p", { content: "only in memory" });
    host.emit("flush-save", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(commands(host).slice(-3)).toEqual(["store|save", "cmd_write_recovery", "app|flushed"]);
    expect(JSON.parse(kept[0]).cards[0].content).toBe("only in memory");
  });

  it("keeps the board in the recovery file from the first failed save, after each later edit, until a save works", async () => {
    const { host, store } = hostedStore();
    const kept: string[] = [];
    host.handle("cmd_write_recovery", (args) => {
      kept.push(String(args.contents));
      return "/state/com.kestro.app/recovery/board.json";
    });
    host.handle("cmd_discard_recovery", () => null);
    await store.init();
    failSaves(host);
    store.updateCard("p", { content: "first" });
    await vi.advanceTimersByTimeAsync(400);
    expect(kept.map((text) => JSON.parse(text).cards[0].content)).toEqual(["first"]);
    // Retries of the same board do not write it again.
    await vi.advanceTimersByTimeAsync(7000);
    expect(kept).toHaveLength(1);
    store.updateCard("p", { content: "second" });
    await vi.advanceTimersByTimeAsync(400);
    expect(kept.map((text) => JSON.parse(text).cards[0].content)).toEqual(["first", "second"]);
    expect(commands(host)).not.toContain("cmd_discard_recovery");

    host.handle("store|save", () => null);
    store.updateCard("p", { content: "third" });
    await vi.advanceTimersByTimeAsync(400);
    expect(commands(host).slice(-1)).toEqual(["cmd_discard_recovery"]);
    expect(kept).toHaveLength(2);
  });

  it("at exit a pending retry is tried at once; when it works the recovery file goes", async () => {
    const { host, store } = hostedStore();
    host.handle("cmd_write_recovery", () => "/unused");
    host.handle("cmd_discard_recovery", () => null);
    await store.init();
    failSaves(host);
    store.updateCard("p", { content: "late" });
    await vi.advanceTimersByTimeAsync(400);
    host.handle("store|save", () => null);
    await store.flushSave();
    expect(commands(host).slice(-3)).toEqual(["store|set", "store|save", "cmd_discard_recovery"]);
    expect(store.saveProblem.value).toBeNull();
  });
});

describe("recovery at start", () => {
  const KEPT = "/state/com.kestro.app/recovery/board.json";
  const keptBoard = {
    ...board,
    cards: [{ ...board.cards[0], content: "recovered note" }],
  };

  function offering(contents: string | null) {
    const { host, store, notices } = hostedStore();
    host.handle("cmd_read_recovery", () => (contents === null ? null : { path: KEPT, contents }));
    host.handle("cmd_discard_recovery", () => null);
    return { host, store, notices };
  }

  it("offers a kept board; Restore makes it the board, saves it, then removes the file", async () => {
    const { host, store, notices } = offering(JSON.stringify(keptBoard));
    await store.init();
    await store.offerRecovery();
    expect(noticeTexts(notices)[0]).toContain(KEPT);
    action(notices, "Restore").run();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.cards[0].content).toBe("recovered note");
    const saved = host.files.get("board.json")!.board as typeof board;
    expect(saved.cards[0].content).toBe("recovered note");
    expect(commands(host).slice(-3)).toEqual(["store|set", "store|save", "cmd_discard_recovery"]);
    expect(notices.items.value).toEqual([]);
  });

  it("Restore keeps the file while the board still cannot be saved", async () => {
    const { host, store, notices } = offering(JSON.stringify(keptBoard));
    await store.init();
    await store.offerRecovery();
    host.handle("store|save", () => {
      throw "Read-only file system (os error 30)";
    });
    action(notices, "Restore").run();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.cards[0].content).toBe("recovered note");
    expect(commands(host)).not.toContain("cmd_discard_recovery");
    expect(noticeTexts(notices)[0]).toContain("Changes not saved to board.json");
  });

  it("Discard removes the file and keeps the board on screen", async () => {
    const { host, store, notices } = offering(JSON.stringify(keptBoard));
    await store.init();
    await store.offerRecovery();
    action(notices, "Discard").run();
    await vi.advanceTimersByTimeAsync(0);
    expect(commands(host)).toContain("cmd_discard_recovery");
    expect(store.cards[0].content).toBe("P");
    expect(notices.items.value).toEqual([]);
  });

  it.each([
    { why: "no kept file", contents: null, shown: [] },
    {
      why: "a kept file that is no board",
      contents: "{ cut sho",
      shown: [`The changes kept in ${KEPT} cannot be read as a board; the file stays as it is.`],
    },
  ])("offers nothing to restore from $why", async ({ contents, shown }) => {
    const { host, store, notices } = offering(contents);
    await store.init();
    await store.offerRecovery();
    if (contents !== null) action(notices, "Restore").run();
    await vi.advanceTimersByTimeAsync(0);
    expect(noticeTexts(notices)).toEqual(shown);
    expect(store.cards[0].content).toBe("P");
    expect(commands(host)).not.toContain("cmd_discard_recovery");
  });

  it.each([
    { contents: "{ cut sho", cause: /\(.*JSON.*\)$/ },
    { contents: '"only text"', cause: /\(no board in it\)$/ },
  ])("the log says why the kept file $contents is no board", async ({ contents, cause }) => {
    const { host, store, notices } = offering(contents);
    await store.init();
    await store.offerRecovery();
    action(notices, "Restore").run();
    await vi.advanceTimersByTimeAsync(0);
    const record = logged(host).find((message) => message.includes("cannot be read as a board"));
    expect(record).toMatch(cause);
  });
});
