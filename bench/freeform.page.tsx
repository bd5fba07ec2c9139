// The page of the freeform move benchmark: the overlay as the page draws it, without a host, on a
// 2,000-card board in mode "freeform"; the runner moves a card with real pointer input and reads
// `window.freeformBench`.
import { render } from "preact";
import { BoardLayout } from "../ui/views/BoardLayout";
import { ColumnView } from "../ui/views/ColumnView";
import { FreeformCardView } from "../ui/views/FreeformCardView";
import { FreeformLayer } from "../ui/views/FreeformLayer";
import { OverlayRoot } from "../ui/views/OverlayRoot";
import { Sidebar } from "../ui/views/Sidebar";
import type { Card } from "../ui/model/types";
import { countRenders } from "../tests/support/renderCounter";
import { boardOf } from "./boards";
import "../ui/main.css";

const board = boardOf(2000);

export interface PointerMove {
  /** From the event's first listener to the end of the re-render it caused. */
  ms: number;
  at: number;
  renders: Record<string, number>;
  /** The cards whose views drew. */
  cards: string[];
}

const renders = countRenders({
  OverlayRoot,
  BoardLayout,
  Sidebar,
  ColumnView,
  FreeformLayer,
  FreeformCardView,
});
const moves: PointerMove[] = [];
const writes: number[] = [];
let start = 0;

window.addEventListener(
  "pointermove",
  () => {
    renders.reset();
    start = performance.now();
  },
  true,
);
// The card listens on the window from its press on; this listener, added after it, runs after
// it, and Preact draws in a microtask queued there, before this one.
const measure = () =>
  queueMicrotask(() => {
    const cards = renders.props<{ card: Card }>("FreeformCardView").map((p) => p.card.id);
    moves.push({ ms: performance.now() - start, at: start, renders: renders.counts(), cards });
  });
/** Measures from each press on, or at once for moves with no press (the floor). */
function listenFromPresses(): void {
  window.addEventListener("pointerdown", () => window.addEventListener("pointermove", measure));
  window.addEventListener("pointerup", () => window.removeEventListener("pointermove", measure));
}
listenFromPresses();

const setItem = Storage.prototype.setItem;
Storage.prototype.setItem = function (key: string, value: string) {
  if (key === "kestro-board") writes.push(performance.now());
  return setItem.call(this, key, value);
};

declare global {
  interface Window {
    freeformBench: {
      cardCount: number;
      moves: PointerMove[];
      writes: number[];
      /** Starts measuring every pointer move, pressed or not. */
      measureAll(): void;
      reset(): void;
    };
  }
}

window.freeformBench = {
  cardCount: board.cards.length,
  moves,
  writes,
  measureAll: () => window.addEventListener("pointermove", measure),
  reset: () => {
    moves.length = 0;
    writes.length = 0;
  },
};
localStorage.setItem("kestro-board", JSON.stringify(board));
localStorage.setItem("kestro-settings", JSON.stringify({ mode: "freeform" }));
render(<OverlayRoot />, document.getElementById("app")!);
