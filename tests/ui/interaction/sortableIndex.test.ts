import { describe, expect, it } from "vitest";
import { dropIndex, type DropSlots, type Rect } from "../../../ui/interaction/sortableIndex";

/** A rectangle from its left, top, width and height. */
const r = (left: number, top: number, width = 100, height = 50): Rect => ({
  left,
  top,
  right: left + width,
  bottom: top + height,
});

// One track: items 50 px high with 10 px gaps, from y = 0.
const track = [r(0, 0), r(0, 60), r(0, 120)];
// Two tracks of 100 px with a 10 px gap; four items in two rows.
const grid = [r(0, 0), r(110, 0), r(0, 60), r(110, 60)];

const slots = (overrides: Partial<DropSlots>): DropSlots => ({
  entries: track,
  placeholder: -1,
  next: r(0, 180),
  remembered: new Map(),
  ...overrides,
});

describe("dropIndex", () => {
  it.each([
    { case: "an empty list", at: [5, 5], slots: slots({ entries: [], next: null }), index: 0 },
    { case: "inside the second item", at: [50, 70], slots: slots({}), index: 1 },
    { case: "in the gap, nearer the second centre", at: [50, 57], slots: slots({}), index: 1 },
    { case: "in the gap, nearer the first centre", at: [50, 51], slots: slots({}), index: 0 },
    { case: "below the last, nearest the next place", at: [50, 200], slots: slots({}), index: 3 },
    {
      case: "below the last with the placeholder in the list: its end",
      at: [50, 200],
      slots: slots({ placeholder: 0, next: r(0, 180) }),
      index: 2,
    },
    {
      case: "a part clipped away by scrolling is no item",
      at: [50, 30],
      slots: slots({ entries: [null, r(0, 60), r(0, 120)] }),
      index: 1,
    },
    {
      case: "grid: the second track of the first row",
      at: [150, 20],
      slots: slots({ entries: grid }),
      index: 1,
    },
    {
      case: "grid: the first track of the second row",
      at: [40, 90],
      slots: slots({ entries: grid }),
      index: 2,
    },
    {
      case: "grid: right of the last item, nearest the next track",
      at: [250, 80],
      slots: slots({ entries: grid.slice(0, 3), next: r(110, 60) }),
      index: 3,
    },
    {
      case: "the placeholder's own slot keeps it",
      at: [50, 70],
      slots: slots({ placeholder: 1 }),
      index: 1,
    },
    {
      case: "a slot held before, the point outside the rectangle it had there: it stays",
      at: [50, 140],
      slots: slots({ placeholder: 0, remembered: new Map([[2, r(0, 160, 100, 20)]]) }),
      index: null,
    },
    {
      case: "a slot held before, the point inside the rectangle it had there: it moves",
      at: [50, 140],
      slots: slots({ placeholder: 0, remembered: new Map([[2, r(0, 130, 100, 20)]]) }),
      index: 2,
    },
  ])("$case → $index", ({ at: [x, y], slots, index }) => {
    expect(dropIndex({ x, y }, slots)).toBe(index);
  });
});
