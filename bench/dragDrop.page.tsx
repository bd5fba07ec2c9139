// The page of the drag benchmark: the overlay without a host on a 2,000-card board of four
// columns. It times, for the runner that drags with real pointer input, every pointer move's
// handlers and every tracking check, and counts store writes and the views drawn.
import { render } from "preact";
import { boardStore } from "../ui/model/boardStore";
import { trackingMs } from "../ui/interaction/sortableList";
import { BoardLayout } from "../ui/views/BoardLayout";
import { ColumnView } from "../ui/views/ColumnView";
import { KanbanCardView } from "../ui/views/KanbanCardView";
import { OverlayRoot } from "../ui/views/OverlayRoot";
import { countRenders } from "../tests/support/renderCounter";
import { boardOf } from "./boards";
import "../ui/main.css";

const board = boardOf(2000, 4);
const renders = countRenders({ BoardLayout, ColumnView, KanbanCardView });

const moves: number[] = [];
const checks: number[] = [];
const writes: string[] = [];

// A move: from the window's first capturing listener to a listener added after the drag's own,
// which runs last. With nothing between them, the same pair is the floor.
let moveStart = 0;
window.addEventListener("pointermove", () => (moveStart = performance.now()), true);
const moveEnd = () => moves.push(performance.now() - moveStart);

// Tracking checks run on the interval of the tracking period; each run is timed.
const setIntervalBefore = window.setInterval.bind(window);
window.setInterval = ((handler: () => void, ms?: number) =>
  setIntervalBefore(
    ms === trackingMs
      ? () => {
          const at = performance.now();
          handler();
          checks.push(performance.now() - at);
        }
      : handler,
    ms,
  )) as typeof window.setInterval;

for (const name of ["setColumnCards", "reorderColumns", "setActiveDropTarget", "scheduleSave"]) {
  const store = boardStore as unknown as Record<string, (...args: unknown[]) => unknown>;
  const original = store[name].bind(boardStore);
  store[name] = (...args) => {
    writes.push(name);
    return original(...args);
  };
}

declare global {
  interface Window {
    dragBench: {
      cardCount: number;
      /** Starts a series: clears the figures and counts; `timeMoves` adds the last listener. */
      begin(timeMoves: boolean): void;
      end(): {
        moves: number[];
        checks: number[];
        writes: string[];
        renders: Record<string, number>;
      };
    };
  }
}

window.dragBench = {
  cardCount: board.cards.length,
  begin(timeMoves) {
    window.removeEventListener("pointermove", moveEnd);
    if (timeMoves) window.addEventListener("pointermove", moveEnd);
    moves.length = checks.length = writes.length = 0;
    renders.reset();
  },
  end: () => ({
    moves: [...moves],
    checks: [...checks],
    writes: [...writes],
    renders: renders.counts(),
  }),
};
localStorage.setItem("kestro-board", JSON.stringify(board));
render(<OverlayRoot />, document.getElementById("app")!);
