import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  buildTaskDocument,
  parseTaskDocument,
  serializeTaskDocument,
} from "../../../ui/model/taskDocument";
import type { Card, Column } from "../../../ui/model/types";

const T0 = "2026-01-01T00:00:00.000Z";
const T1 = "2026-02-03T04:05:06.789Z";
const NOW = "2026-06-01T12:00:00.000Z";
const column = (id: string, title: string, order: number): Column => ({
  id,
  title,
  order,
  createdAt: T0,
  updatedAt: T1,
});
const card = (id: string, content: string, extra: Partial<Card> = {}): Card => ({
  id,
  content,
  color: "lemon",
  columnId: "a",
  order: 0,
  createdAt: T0,
  updatedAt: T1,
  ...extra,
});

beforeEach(() => vi.useFakeTimers({ now: new Date(NOW) }));
afterEach(() => vi.useRealTimers());

describe("buildTaskDocument", () => {
  it("writes the exact text: member order, 2-space indent, absent members left out", () => {
    const document = buildTaskDocument(
      [column("a", "Todo", 0)],
      [
        card("p", "Buy milk\nand bread", {
          color: "rose",
          order: 1.5,
          fontSize: "large",
          freeformX: 0.3,
        }),
      ],
      "Kestro",
    );
    expect(serializeTaskDocument(document)).toBe(`{
  "workspace": {
    "gid": "kestro",
    "name": "Kestro",
    "resource_type": "workspace"
  },
  "sections": [
    {
      "gid": "a",
      "name": "Todo",
      "resource_type": "section",
      "created_at": "${T0}",
      "modified_at": "${T1}"
    }
  ],
  "data": [
    {
      "gid": "p",
      "name": "Buy milk",
      "notes": "and bread",
      "created_at": "${T0}",
      "modified_at": "${T1}",
      "memberships": [
        {
          "section": {
            "gid": "a",
            "name": "Todo",
            "resource_type": "section"
          }
        }
      ],
      "resource_type": "task",
      "resource_subtype": "default_task",
      "kestro": {
        "color": "#fce7f3",
        "colorId": "rose",
        "order": 1.5,
        "fontSize": "large",
        "freeform": {
          "x": 0.3,
          "width": 0.12,
          "height": 0.08,
          "z": 1
        }
      }
    }
  ]
}`);
  });

  it("sorts sections by order and keeps tasks in stored sequence", () => {
    const document = buildTaskDocument(
      [column("b", "B", 1), column("a", "A", 0)],
      [card("2", "two", { columnId: "b" }), card("1", "one", { columnId: "gone" })],
      "x",
    );
    expect(document.sections.map((s) => s.gid)).toEqual(["a", "b"]);
    expect(document.data.map((t) => [t.gid, t.memberships[0].section.name])).toEqual([
      ["2", "B"],
      ["1", ""],
    ]);
  });

  it.each([
    { host: "My PC", gid: "my-pc" },
    { host: "Ünïcode_box.local", gid: "-n-code-box-local" },
  ])("derives the workspace gid $gid from the host name $host", ({ host, gid }) => {
    expect(buildTaskDocument([], [], host).workspace).toEqual({
      gid,
      name: host,
      resource_type: "workspace",
    });
  });

  it("writes an unknown colour id with the first swatch's colour, and no absent members", () => {
    const [task] = buildTaskDocument([], [card("p", "", { color: "teal" })], "x").data;
    expect(task.kestro).toEqual({ color: "#fef9c3", colorId: "teal", order: 0 });
    expect(task.notes).toBe("");
  });
});

describe("round trip", () => {
  it.each([
    { content: "first\nsecond", back: "first\nsecond" },
    { content: "one\ntwo\nthree", back: "one\ntwo\nthree" },
    { content: "\nleading break", back: "leading break" },
    { content: "carriage\r\nreturn", back: "carriage\r\nreturn" },
    { content: "", back: "" },
    { content: "ends in a break\n", back: "ends in a break" },
    { content: "\n", back: "" },
  ])("content $content reads back as $back", ({ content, back }) => {
    const text = serializeTaskDocument(
      buildTaskDocument([column("a", "A", 0)], [card("p", content)], "h"),
    );
    expect(parseTaskDocument(JSON.parse(text)).cards[0].content).toBe(back);
  });

  it("keeps every card and column field", () => {
    const columns = [column("b", "B", 0), column("a", "A", 1)];
    const cards = [
      card("p", "x", { columnId: "b", color: "sky", order: 3, fontSize: "small" }),
      card("q", "y", {
        order: 0.1 + 0.2,
        freeformX: 0.1,
        freeformY: 1 / 3,
        freeformWidth: 0.25,
        freeformHeight: 0.2,
        freeformZ: 12,
      }),
    ];
    const text = serializeTaskDocument(buildTaskDocument(columns, cards, "h"));
    expect(parseTaskDocument(JSON.parse(text))).toEqual({ columns, cards });
  });
});

describe("parseTaskDocument", () => {
  it("returns a board record unchanged", () => {
    const board = { columns: [], cards: [] };
    expect(parseTaskDocument(board)).toBe(board);
  });

  it.each([
    ["a document with one bare task", { data: [{ name: "Only name" }] }],
    ["a value that is no object", 42],
    ["null", null],
  ])("gives one fresh To Do column for %s", (_, value) => {
    const { columns } = parseTaskDocument(value);
    expect(columns).toHaveLength(1);
    expect(columns[0]).toMatchObject({ title: "To Do", order: 0, createdAt: NOW, updatedAt: NOW });
    expect(columns[0].id).toMatch(/^[0-9a-z]{9,13}$/);
  });

  it("fills every missing member of a task with its default", () => {
    const { columns, cards } = parseTaskDocument({ data: [{ name: "Only name" }] });
    expect(cards).toEqual([
      {
        id: cards[0].id,
        content: "Only name",
        color: "lemon",
        columnId: columns[0].id,
        order: 0,
        createdAt: NOW,
        updatedAt: NOW,
      },
    ]);
    expect(cards[0].id).not.toBe("");
  });

  it("collects sections: listed first, duplicates replace in place, memberships add the rest", () => {
    const { columns, cards } = parseTaskDocument({
      sections: [
        { gid: "a", name: "A1" },
        { gid: "b", name: "B" },
        { gid: "a", name: "A2", created_at: T1 },
      ],
      data: [
        { notes: "only notes", memberships: [{ section: { gid: "c", name: "From task" } }] },
        { name: "no membership", memberships: [] },
        { name: "empty gid", memberships: [{ section: { gid: "" } }] },
      ],
    });
    expect(columns.map((c) => [c.id, c.title, c.order, c.createdAt])).toEqual([
      ["a", "A2", 0, T1],
      ["b", "B", 1, NOW],
      ["c", "From task", 2, NOW],
    ]);
    expect(cards.map((c) => [c.content, c.columnId])).toEqual([
      ["only notes", "c"],
      ["no membership", "a"],
      ["empty gid", "a"],
    ]);
  });

  it("takes numeric gids as their text, so each task stays in its own section", () => {
    const { columns, cards } = parseTaskDocument({
      sections: [
        { gid: 101, name: "Todo" },
        { gid: 102, name: "Done" },
      ],
      data: [
        { gid: 7, name: "first", memberships: [{ section: { gid: 102 } }] },
        { gid: 8, name: "second", memberships: [{ section: { gid: 103, name: "Later" } }] },
      ],
    });
    expect(columns.map((c) => [c.id, c.title])).toEqual([
      ["101", "Todo"],
      ["102", "Done"],
      ["103", "Later"],
    ]);
    expect(cards.map((c) => [c.id, c.columnId])).toEqual([
      ["7", "102"],
      ["8", "103"],
    ]);
  });

  it.each([
    { kestro: { colorId: "rose", color: "#d1fae5" }, expected: "rose" },
    { kestro: { colorId: "teal", color: "#d1fae5" }, expected: "mint" },
    { kestro: { colorId: "teal", color: "#D1FAE5" }, expected: "lemon" },
    { kestro: {}, expected: "lemon" },
  ])("reads colour $expected from $kestro", ({ kestro, expected }) => {
    expect(parseTaskDocument({ data: [{ kestro }] }).cards[0].color).toBe(expected);
  });

  it("takes geometry and order from the extension, leaving missing ones absent", () => {
    const [parsed] = parseTaskDocument({
      data: [{ kestro: { order: 7, fontSize: "", freeform: { x: 0.3, z: 2 } } }],
    }).cards;
    expect(parsed).toMatchObject({ order: 7, freeformX: 0.3, freeformZ: 2 });
    for (const key of ["fontSize", "freeformY", "freeformWidth", "freeformHeight"]) {
      expect(parsed).not.toHaveProperty(key);
    }
  });

  it("ignores members of the wrong type instead of carrying them into the board", () => {
    const [parsed] = parseTaskDocument({
      data: [
        {
          gid: 5,
          name: ["x"],
          created_at: 1,
          kestro: { order: "3", fontSize: "huge", freeform: { x: "0.3", y: null } },
        },
      ],
    }).cards;
    expect(typeof parsed.id).toBe("string");
    expect(parsed).toMatchObject({ content: "", order: 0, createdAt: NOW });
    expect(Object.keys(parsed)).not.toContain("freeformX");
    expect(parsed).not.toHaveProperty("fontSize");
  });
});
