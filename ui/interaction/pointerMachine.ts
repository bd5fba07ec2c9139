// One pointer interaction as a small state machine, with no DOM in it:
//
//   idle → pointing (a press we take) → dragging (moved far enough) → done (released)
//
// and cancelled from pointing or dragging (pointer cancel, lost focus, hidden overlay). The press
// carries a grab, whatever the owner took hold of (a card, a resize edge, a list item); each
// interaction brings its own rules for when a move becomes a drag and when a click still counts.

export interface Point {
  x: number;
  y: number;
}

/** A test on how far the pointer has come since a press that took hold of `grab`. */
export type Reach<G = unknown> = (dx: number, dy: number, grab: G) => boolean;

/** |dx| + |dy|. */
export const sumOfAxes = (dx: number, dy: number): number => Math.abs(dx) + Math.abs(dy);

/** The larger of |dx| and |dy|. */
export const longestAxis = (dx: number, dy: number): number => Math.max(Math.abs(dx), Math.abs(dy));

/**
 * One interaction's rules. They may depend on the grab, so that presses on one element that
 * drag differently (a move from the body, a resize from an edge) share one machine and its guard.
 */
export interface PointerRules<G = unknown> {
  /** When a pointing press becomes a drag; without it a press never drags. */
  startsDrag?: Reach<G>;
  /** Whether a press on this grab drags at once, before any move (a resize edge). */
  dragsAtPress?: (grab: G) => boolean;
  /** When a click lies so far from its press that it ends a move rather than clicks. */
  spoilsClick?: Reach<G>;
  /** No click or double click counts for this long after a drag ended. */
  clickGuardMs?: number;
}

export type PointerPhase = "idle" | "pointing" | "dragging" | "done" | "cancelled";

export interface PointerState<G> {
  phase: PointerPhase;
  /** What the press took hold of (pointing, dragging, done). */
  grab: G | null;
  /** Where the press was (pointing, dragging, done). */
  start: Point;
  /** In "done": whether the release ended a drag. */
  dragged: boolean;
  /** When the last drag ended, dropped or cancelled. */
  dragEndedAt: number;
}

export type PointerInput<G> =
  /** A press; `grab` null: not one of ours, which ends anything pointing. */
  | { kind: "press"; at: Point; time: number; grab: G | null }
  | { kind: "move"; at: Point; time: number }
  /** `counts` false: released where a click may not follow (outside, or on another panel). */
  | { kind: "release"; at: Point; time: number; counts: boolean }
  | { kind: "click"; at: Point; time: number }
  | { kind: "double-click"; at: Point; time: number }
  | { kind: "cancel"; time: number };

export type PointerOutput<G> =
  | { kind: "drag-start"; grab: G; start: Point }
  | { kind: "drag-move"; grab: G; dx: number; dy: number }
  | { kind: "drop"; grab: G; dx: number; dy: number }
  | { kind: "click"; grab: G }
  | { kind: "double-click" }
  | { kind: "cancel"; grab: G; dragging: boolean };

export interface PointerStep<G> {
  state: PointerState<G>;
  outputs: PointerOutput<G>[];
}

export function initialPointerState<G>(): PointerState<G> {
  return {
    phase: "idle",
    grab: null,
    start: { x: 0, y: 0 },
    dragged: false,
    dragEndedAt: Number.NEGATIVE_INFINITY,
  };
}

/** The state after `input`, and what the owner must do about it. */
export function stepPointer<G>(
  state: PointerState<G>,
  input: PointerInput<G>,
  rules: PointerRules<G>,
): PointerStep<G> {
  const stay: PointerStep<G> = { state, outputs: [] };
  const idle = { ...state, phase: "idle" as const, grab: null, dragged: false };
  const guarded = (time: number) => time - state.dragEndedAt < (rules.clickGuardMs ?? 0);

  switch (input.kind) {
    case "press": {
      // One drag at a time: presses during it (another finger, another button) are ignored.
      if (state.phase === "dragging") return stay;
      if (input.grab === null) return { state: idle, outputs: [] };
      const pointing = { ...idle, phase: "pointing" as const, grab: input.grab, start: input.at };
      if (!rules.dragsAtPress?.(input.grab)) return { state: pointing, outputs: [] };
      return {
        state: { ...pointing, phase: "dragging" },
        outputs: [{ kind: "drag-start", grab: input.grab, start: input.at }],
      };
    }
    case "move": {
      const grab = state.grab as G;
      const dx = input.at.x - state.start.x;
      const dy = input.at.y - state.start.y;
      if (state.phase === "dragging") {
        return { state, outputs: [{ kind: "drag-move", grab, dx, dy }] };
      }
      if (state.phase !== "pointing" || !rules.startsDrag?.(dx, dy, grab)) return stay;
      return {
        state: { ...state, phase: "dragging" },
        outputs: [
          { kind: "drag-start", grab, start: state.start },
          { kind: "drag-move", grab, dx, dy },
        ],
      };
    }
    case "release": {
      const grab = state.grab as G;
      if (state.phase === "dragging") {
        const dx = input.at.x - state.start.x;
        const dy = input.at.y - state.start.y;
        return {
          state: { ...state, phase: "done", dragged: true, dragEndedAt: input.time },
          outputs: [{ kind: "drop", grab, dx, dy }],
        };
      }
      if (state.phase !== "pointing") return stay;
      if (!input.counts) {
        return {
          state: { ...state, phase: "cancelled" },
          outputs: [{ kind: "cancel", grab, dragging: false }],
        };
      }
      return { state: { ...state, phase: "done", dragged: false }, outputs: [] };
    }
    case "click": {
      // A click follows the press directly or its release; anything else is not ours.
      const candidate = state.phase === "pointing" || (state.phase === "done" && !state.dragged);
      if (state.phase === "dragging") return stay;
      const dx = input.at.x - state.start.x;
      const dy = input.at.y - state.start.y;
      const counts =
        candidate && !rules.spoilsClick?.(dx, dy, state.grab as G) && !guarded(input.time);
      return {
        state: idle,
        outputs: counts ? [{ kind: "click", grab: state.grab as G }] : [],
      };
    }
    case "double-click": {
      if (state.phase === "dragging" || guarded(input.time)) return stay;
      return { state: idle, outputs: [{ kind: "double-click" }] };
    }
    case "cancel": {
      if (state.phase !== "pointing" && state.phase !== "dragging") return stay;
      const dragging = state.phase === "dragging";
      return {
        state: {
          ...state,
          phase: "cancelled",
          dragEndedAt: dragging ? input.time : state.dragEndedAt,
        },
        outputs: [{ kind: "cancel", grab: state.grab as G, dragging }],
      };
    }
  }
}
