import { describe, expect, it } from "vitest";
import {
  placeholderId,
  SortableDrag,
  type Entry,
  type Notice,
} from "../../../ui/interaction/sortableMoves";

type Item = { id: string };

/** Lists A, B and C as their owners show them; notices are applied as an owner would. */
function board(lists: Record<string, string[]>) {
  const shown = new Map(
    Object.entries(lists).map(([name, ids]) => [name, ids.map((id) => ({ id })) as Entry<Item>[]]),
  );
  const drag = new SortableDrag<string, Item>((list) => shown.get(list)!);
  const heard: string[] = [];
  const apply = (notices: Notice<string, Item>[]) => {
    for (const { list, kind, items } of notices) {
      shown.set(list, items);
      heard.push(
        `${kind} ${list}: ${items.map((item) => (item.placeholder ? `[${item.id}]` : item.id)).join(" ")}`,
      );
    }
  };
  return { drag, apply, heard };
}

describe("SortableDrag", () => {
  it("a pointer drag: the placeholder takes the item's id at the start, and each list hears its part", () => {
    const { drag, apply, heard } = board({ A: ["a1", "a2", "a3"], B: ["b1"], C: [] });
    expect(drag.watch("A", 1)).toBe(true);
    expect(drag.phase).toBe("watching");
    apply(drag.start());
    expect(drag.phase).toBe("dragging");
    apply(drag.moveTo("A", 2));
    apply(drag.moveTo("B", 0));
    apply(drag.moveTo("C", 0));
    expect(drag.drop()).toEqual({ list: "C", index: 0 });
    expect(drag.phase).toBe("dropping");
    apply(drag.finish());
    expect(drag.phase).toBe("idle");
    expect(heard).toEqual([
      "preview A: a1 [a2] a3",
      "preview A: a1 a3 [a2]",
      "preview A: a1 a3",
      "preview B: [a2] b1",
      "preview B: b1",
      "preview A: a1 a3",
      "preview C: [a2]",
      "drop C: a2",
      "drop A: a1 a3",
    ]);
  });

  it("dropped over B's first card, B hears its drop before A", () => {
    const { drag, apply, heard } = board({ A: ["a1", "a2"], B: ["b1"] });
    drag.watch("A", 1);
    apply(drag.start());
    apply(drag.moveTo("B", 0));
    drag.drop();
    heard.length = 0;
    apply(drag.finish());
    expect(heard).toEqual(["drop B: a2 b1", "drop A: a1"]);
  });

  it("over no list the placeholder goes back to the origin, which alone hears the drop", () => {
    const { drag, apply, heard } = board({ A: ["a1", "a2", "a3"], B: ["b1"] });
    drag.watch("A", 0);
    apply(drag.start());
    apply(drag.moveTo("B", 1));
    apply(drag.moveToNone());
    expect(drag.drop()).toEqual({ list: "A", index: 0 });
    apply(drag.finish());
    expect(heard.slice(3)).toEqual(["preview A: [a1] a2 a3", "preview B: b1", "drop A: a1 a2 a3"]);
  });

  it.each([
    { phase: "idle", act: (d: SortableDrag<string, Item>) => d.start() },
    { phase: "idle", act: (d: SortableDrag<string, Item>) => d.moveTo("A", 0) },
    { phase: "idle", act: (d: SortableDrag<string, Item>) => d.finish() },
    { phase: "watching", act: (d: SortableDrag<string, Item>) => d.moveToNone() },
  ])("out of turn in $phase, a step tells nothing", ({ phase, act }) => {
    const { drag } = board({ A: ["a1"] });
    if (phase === "watching") drag.watch("A", 0);
    expect(act(drag)).toEqual([]);
    expect(drag.phase).toBe(phase);
  });

  it("one drag at a time: a press during a drag or its glide is not watched", () => {
    const { drag, apply } = board({ A: ["a1", "a2"] });
    drag.watch("A", 0);
    apply(drag.start());
    expect(drag.watch("A", 1)).toBe(false);
    drag.drop();
    expect(drag.watch("A", 1)).toBe(false);
    expect(drag.pickUp("A", 1)).toBe(false);
  });

  it("a press released before the threshold leaves it idle, the placeholder never shown", () => {
    const { drag, heard } = board({ A: ["a1"] });
    drag.watch("A", 0);
    expect(drag.placeholderIndex("A")).toBe(-1);
    drag.unwatch();
    expect(drag.phase).toBe("idle");
    expect(heard).toEqual([]);
    expect(placeholderId).not.toBe("a1");
  });

  it("held by key: each step and each move to another list is a drop; the put-down a preview", () => {
    const { drag, apply, heard } = board({ A: ["a1", "a2", "a3"], B: ["b1"] });
    expect(drag.pickUp("A", 0)).toBe(true);
    apply(drag.step(-1));
    apply(drag.step(1));
    apply(drag.step(1));
    apply(drag.step(1));
    apply(drag.carryTo("B", false));
    apply(drag.putDown());
    expect(drag.phase).toBe("idle");
    expect(heard).toEqual([
      "drop A: a2 a1 a3",
      "drop A: a2 a3 a1",
      "drop B: a1 b1",
      "drop A: a2 a3",
      "preview B: a1 b1",
    ]);
  });
});
