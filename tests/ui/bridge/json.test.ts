import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { maxJsonDepth, parseJson, wellFormed } from "../../../ui/bridge/json";
import { BoardStore } from "../../../ui/model/boardStore";
import { NoticeStore } from "../../../ui/model/notices";
import { fakeGeometry, hostWithStores, settingsOf } from "../model/support";

const nested = (depth: number) => `${"[".repeat(depth)}${"]".repeat(depth)}`;

describe("parseJson", () => {
  it.each([
    { why: "at the cap", text: nested(maxJsonDepth), parses: true },
    { why: "one level past it", text: nested(maxJsonDepth + 1), parses: false },
    { why: "past it in objects", text: '{"a":'.repeat(300) + "1" + "}".repeat(300), parses: false },
    { why: "brackets inside texts", text: `["${"[".repeat(1000)}"]`, parses: true },
    { why: "an escaped quote before brackets", text: `["\\"${"{".repeat(1000)}"]`, parses: true },
  ])("$why: parses $parses", ({ text, parses }) => {
    if (parses) expect(() => parseJson(text)).not.toThrow();
    else expect(() => parseJson(text)).toThrow(`JSON nested deeper than ${maxJsonDepth} levels`);
  });
});

describe("lone surrogates", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("become U+FFFD in what the page sends; pairs stay", () => {
    expect(wellFormed({ "k\uDC00": ["a\uD800b", "😀", "\uDE00\uD83D"], n: 1 })).toEqual({
      "k\uFFFD": ["a\uFFFDb", "😀", "\uFFFD\uFFFD"],
      n: 1,
    });
  });

  it("a card holding one is saved, with U+FFFD in its place", async () => {
    const host = hostWithStores();
    const sent: Record<string, unknown>[] = [];
    const bridge = createHostBridge({
      invoke: (command, args) => {
        sent.push(args);
        return host.invoke(command, args);
      },
      listen: () => () => {},
    });
    const store = new BoardStore({
      bridge,
      settings: settingsOf(),
      geometry: fakeGeometry(),
      notices: new NoticeStore(),
    });
    await store.init();
    store.applyTemplate([{ title: "T" }], [{ content: "pasted \uD800 text", columnIndex: 0 }]);
    await vi.advanceTimersByTimeAsync(400);
    const saved = host.files.get("board.json")!.board as { cards: { content: string }[] };
    expect(saved.cards[0].content).toBe("pasted \uFFFD text");
    expect(JSON.stringify(sent)).not.toMatch(/\\ud800/u);
    expect(store.saveProblem.value).toBeNull();
  });
});
