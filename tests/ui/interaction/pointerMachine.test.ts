import { describe, expect, it } from "vitest";
import {
  initialPointerState,
  longestAxis,
  stepPointer,
  sumOfAxes,
  type PointerInput,
  type PointerOutput,
  type PointerPhase,
  type PointerRules,
} from "../../../ui/interaction/pointerMachine";

type Input = PointerInput<string>;

// Inputs written short: presses at (100, 100) holding "card", the rest relative to that press.
const press = (time = 0, grab: string | null = "card"): Input => ({
  kind: "press",
  at: { x: 100, y: 100 },
  time,
  grab,
});
const move = (dx: number, dy: number, time = 10): Input => ({
  kind: "move",
  at: { x: 100 + dx, y: 100 + dy },
  time,
});
const release = (dx = 0, dy = 0, time = 20, counts = true): Input => ({
  kind: "release",
  at: { x: 100 + dx, y: 100 + dy },
  time,
  counts,
});
const click = (dx = 0, dy = 0, time = 20): Input => ({
  kind: "click",
  at: { x: 100 + dx, y: 100 + dy },
  time,
});
const doubleClick = (time = 30): Input => ({ kind: "double-click", at: { x: 0, y: 0 }, time });
const cancel = (time = 20): Input => ({ kind: "cancel", time });

function run(rules: PointerRules, inputs: Input[]) {
  let state = initialPointerState<string>();
  const outputs: PointerOutput<string>[] = [];
  for (const input of inputs) {
    const step = stepPointer(state, input, rules);
    state = step.state;
    outputs.push(...step.outputs);
  }
  return { phase: state.phase, outputs: outputs.map(told) };
}

/** One output as a short text, so the table reads as a story. */
function told(output: PointerOutput<string>): string {
  switch (output.kind) {
    case "drag-move":
    case "drop":
      return `${output.kind} ${output.grab} ${output.dx},${output.dy}`;
    case "cancel":
      return `cancel ${output.grab}${output.dragging ? " dragging" : ""}`;
    case "double-click":
      return output.kind;
    default:
      return `${output.kind} ${output.grab}`;
  }
}

// The three kinds of rules the board uses or will use.
const cardClick: PointerRules = { spoilsClick: (dx, dy) => sumOfAxes(dx, dy) > 5 };
const listDrag: PointerRules = {
  startsDrag: (dx, dy) => longestAxis(dx, dy) >= 3,
  spoilsClick: (dx, dy) => sumOfAxes(dx, dy) > 5,
};
const freeMove: PointerRules = {
  startsDrag: (dx, dy) => sumOfAxes(dx, dy) >= 4,
  clickGuardMs: 200,
};

interface Case {
  name: string;
  rules: PointerRules;
  inputs: Input[];
  phase: PointerPhase;
  outputs: string[];
}

const cases: Case[] = [
  // Presses and clicks.
  {
    name: "a press and its click",
    rules: {},
    inputs: [press(), release(), click()],
    phase: "idle",
    outputs: ["click card"],
  },
  {
    name: "a click with no press of ours before it",
    rules: {},
    inputs: [click()],
    phase: "idle",
    outputs: [],
  },
  {
    name: "a press not taken ends the press pointing before it",
    rules: {},
    inputs: [press(), press(5, null), click()],
    phase: "idle",
    outputs: [],
  },
  {
    name: "a click straight after the press, without a release seen",
    rules: cardClick,
    inputs: [press(), click(3, 2)],
    phase: "idle",
    outputs: ["click card"],
  },
  {
    name: "a click 4 + 2 px from its press ends a move",
    rules: cardClick,
    inputs: [press(), click(4, 2)],
    phase: "idle",
    outputs: [],
  },
  {
    name: "a click -2, -3 px from its press",
    rules: cardClick,
    inputs: [press(), click(-2, -3)],
    phase: "idle",
    outputs: ["click card"],
  },
  {
    name: "a release where no click may follow",
    rules: {},
    inputs: [press(), release(0, 0, 20, false), click()],
    phase: "idle",
    outputs: ["cancel card"],
  },
  {
    name: "only one click per press",
    rules: {},
    inputs: [press(), release(), click(), click(0, 0, 25)],
    phase: "idle",
    outputs: ["click card"],
  },
  {
    name: "moves that never drag",
    rules: cardClick,
    inputs: [press(), move(40, 40), release(1, 1), click(1, 1)],
    phase: "idle",
    outputs: ["click card"],
  },
  // Drags.
  {
    name: "2 px on each axis stays a press (list rule)",
    rules: listDrag,
    inputs: [press(), move(2, 2), release(2, 2)],
    phase: "done",
    outputs: [],
  },
  {
    name: "3 px on one axis starts a drag that drops at the release (list rule)",
    rules: listDrag,
    inputs: [press(), move(0, 3), move(10, 20), release(12, 22), click(12, 22)],
    phase: "idle",
    outputs: ["drag-start card", "drag-move card 0,3", "drag-move card 10,20", "drop card 12,22"],
  },
  {
    name: "3 px summed stays a press (freeform rule)",
    rules: freeMove,
    inputs: [press(), move(2, 1), release(2, 1), click(2, 1)],
    phase: "idle",
    outputs: ["click card"],
  },
  {
    name: "4 px summed starts a move (freeform rule)",
    rules: freeMove,
    inputs: [press(), move(2, -2)],
    phase: "dragging",
    outputs: ["drag-start card", "drag-move card 2,-2"],
  },
  {
    name: "a click that lands back on the press after a drag is no click",
    rules: listDrag,
    inputs: [press(), move(5, 0), release(0, 0), click(0, 0)],
    phase: "idle",
    outputs: ["drag-start card", "drag-move card 5,0", "drop card 0,0"],
  },
  {
    name: "a drag released where a click could not follow still drops",
    rules: listDrag,
    inputs: [press(), move(5, 0), release(50, 0, 20, false)],
    phase: "done",
    outputs: ["drag-start card", "drag-move card 5,0", "drop card 50,0"],
  },
  {
    name: "presses during a drag are ignored",
    rules: listDrag,
    inputs: [press(), move(5, 0), press(15, "other"), move(6, 0, 16)],
    phase: "dragging",
    outputs: ["drag-start card", "drag-move card 5,0", "drag-move card 6,0"],
  },
  // The click guard after a drag.
  {
    name: "the next press and click 150 ms after a move ended",
    rules: freeMove,
    inputs: [press(), move(9, 0), release(9, 0, 100), press(200), click(0, 0, 250)],
    phase: "idle",
    outputs: ["drag-start card", "drag-move card 9,0", "drop card 9,0"],
  },
  {
    name: "a click 250 ms after a move ended",
    rules: freeMove,
    inputs: [press(), move(9, 0), release(9, 0, 100), press(300), click(0, 0, 350)],
    phase: "idle",
    outputs: ["drag-start card", "drag-move card 9,0", "drop card 9,0", "click card"],
  },
  {
    name: "a double click inside the guard",
    rules: freeMove,
    inputs: [press(), move(9, 0), release(9, 0, 100), doubleClick(150)],
    phase: "done",
    outputs: ["drag-start card", "drag-move card 9,0", "drop card 9,0"],
  },
  {
    name: "an edge press resizes at the first move, and guards the body's click after it",
    rules: {
      startsDrag: (dx, dy, grab) => grab === "edge" || sumOfAxes(dx, dy) >= 4,
      clickGuardMs: 200,
    },
    inputs: [press(0, "edge"), move(1, 0), release(1, 0, 100), press(150), click(0, 0, 160)],
    phase: "idle",
    outputs: ["drag-start edge", "drag-move edge 1,0", "drop edge 1,0"],
  },
  {
    name: "an edge that drags at its press: no move needed, and no click after the release",
    rules: { dragsAtPress: (grab) => grab === "edge", clickGuardMs: 200 },
    inputs: [press(0, "edge"), release(0, 0, 100), click(0, 0, 110), press(150), click(0, 0, 160)],
    phase: "idle",
    outputs: ["drag-start edge", "drop edge 0,0"],
  },
  {
    name: "a grab that does not drag at its press still waits for its move",
    rules: { dragsAtPress: (grab) => grab === "edge" },
    inputs: [press(), release(), click()],
    phase: "idle",
    outputs: ["click card"],
  },
  // Double clicks.
  {
    name: "a double click on its own",
    rules: {},
    inputs: [doubleClick()],
    phase: "idle",
    outputs: ["double-click"],
  },
  {
    name: "a double click during a drag",
    rules: listDrag,
    inputs: [press(), move(5, 0), doubleClick()],
    phase: "dragging",
    outputs: ["drag-start card", "drag-move card 5,0"],
  },
  // Cancels: pointer cancel, lost focus, hidden overlay.
  {
    name: "a cancel while pointing, then the click",
    rules: {},
    inputs: [press(), cancel(), click()],
    phase: "idle",
    outputs: ["cancel card"],
  },
  {
    name: "a cancel while dragging, then the release",
    rules: listDrag,
    inputs: [press(), move(5, 0), cancel(), release(9, 0)],
    phase: "cancelled",
    outputs: ["drag-start card", "drag-move card 5,0", "cancel card dragging"],
  },
  {
    name: "a cancelled move guards the click after it",
    rules: freeMove,
    inputs: [press(), move(9, 0), cancel(100), press(150), click(0, 0, 160)],
    phase: "idle",
    outputs: ["drag-start card", "drag-move card 9,0", "cancel card dragging"],
  },
  {
    name: "a cancel with nothing under way",
    rules: {},
    inputs: [cancel(), press(), release(), cancel()],
    phase: "done",
    outputs: [],
  },
  {
    name: "a press after a cancel starts afresh",
    rules: listDrag,
    inputs: [press(), cancel(), press(30), move(0, -3, 40)],
    phase: "dragging",
    outputs: ["cancel card", "drag-start card", "drag-move card 0,-3"],
  },
];

describe("pointer state machine", () => {
  it.each(cases)("$name", ({ rules, inputs, phase, outputs }) => {
    expect(run(rules, inputs)).toEqual({ phase, outputs });
  });

  it("a drag reports the grab it was pressed with and where the press was", () => {
    const grabbed = stepPointer(
      initialPointerState<{ edge: string }>(),
      { kind: "press", at: { x: 7, y: 9 }, time: 0, grab: { edge: "sw" } },
      { startsDrag: () => true },
    );
    const moved = stepPointer(
      grabbed.state,
      { kind: "move", at: { x: 8, y: 9 }, time: 1 },
      { startsDrag: () => true },
    );
    expect(moved.outputs[0]).toEqual({
      kind: "drag-start",
      grab: { edge: "sw" },
      start: { x: 7, y: 9 },
    });
  });
});
