import { describe, expect, it } from "vitest";
import {
  freeformRules,
  resizedBox,
  type ResizeEdges,
} from "../../../ui/interaction/freeformGestures";
import { initialPointerState, stepPointer } from "../../../ui/interaction/pointerMachine";

// Every case starts from a card at 100, 200 measuring 200 × 100.
const start = { x: 100, y: 200, w: 200, h: 100 };

describe("resizedBox", () => {
  it.each<{
    edges: ResizeEdges;
    dx: number;
    dy: number;
    x: number;
    y: number;
    w: number;
    h: number;
  }>([
    { edges: "e", dx: 30, dy: 99, x: 100, y: 200, w: 230, h: 100 },
    { edges: "e", dx: -150, dy: 0, x: 100, y: 200, w: 120, h: 100 },
    { edges: "w", dx: 50, dy: 0, x: 150, y: 200, w: 150, h: 100 },
    { edges: "w", dx: -40, dy: 0, x: 60, y: 200, w: 240, h: 100 },
    // Stopped at 120 px wide, the right edge stays at 300.
    { edges: "w", dx: 150, dy: 0, x: 180, y: 200, w: 120, h: 100 },
    { edges: "s", dx: 99, dy: 25, x: 100, y: 200, w: 200, h: 125 },
    { edges: "s", dx: 0, dy: -80, x: 100, y: 200, w: 200, h: 60 },
    { edges: "n", dx: 0, dy: 30, x: 100, y: 230, w: 200, h: 70 },
    // Stopped at 60 px high, the bottom edge stays at 300.
    { edges: "n", dx: 0, dy: 90, x: 100, y: 240, w: 200, h: 60 },
    { edges: "n", dx: 0, dy: -50, x: 100, y: 150, w: 200, h: 150 },
    { edges: "se", dx: -40, dy: 20, x: 100, y: 200, w: 160, h: 120 },
    { edges: "se", dx: -500, dy: -500, x: 100, y: 200, w: 120, h: 60 },
    { edges: "sw", dx: 30, dy: 40, x: 130, y: 200, w: 170, h: 140 },
    { edges: "sw", dx: 500, dy: -500, x: 180, y: 200, w: 120, h: 60 },
  ])("$edges by $dx,$dy", ({ edges, dx, dy, x, y, w, h }) => {
    expect(resizedBox(start, edges, dx, dy)).toEqual({ x, y, w, h });
  });
});

describe("freeform pointer rules", () => {
  const run = (grab: "move" | ResizeEdges, moves: [number, number][]) => {
    let state = stepPointer(
      initialPointerState<"move" | ResizeEdges>(),
      { kind: "press", at: { x: 0, y: 0 }, time: 0, grab },
      freeformRules,
    );
    const kinds = state.outputs.map((output) => output.kind);
    for (const [x, y] of moves) {
      state = stepPointer(state.state, { kind: "move", at: { x, y }, time: 1 }, freeformRules);
      kinds.push(...state.outputs.map((output) => output.kind));
    }
    return kinds;
  };

  it.each([
    { grab: "move" as const, moves: [[2, -1]] as [number, number][], kinds: [] },
    {
      grab: "move" as const,
      moves: [
        [2, -1],
        [-2, 2],
      ] as [number, number][],
      kinds: ["drag-start", "drag-move"],
    },
    { grab: "sw" as const, moves: [] as [number, number][], kinds: ["drag-start"] },
    {
      grab: "e" as const,
      moves: [[1, 0]] as [number, number][],
      kinds: ["drag-start", "drag-move"],
    },
  ])("$grab after $moves: $kinds", ({ grab, moves, kinds }) => {
    expect(run(grab, moves)).toEqual(kinds);
  });
});
