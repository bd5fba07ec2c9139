// The page of the keystroke benchmark: the overlay as the page draws it, without a host, on a
// 2,000-card board; the runner drives it with real key presses and reads `window.keystrokeBench`.
import { effect } from "@preact/signals";
import { render } from "preact";
import { createHostBridge } from "../ui/bridge/hostBridge";
import { BoardStore, boardStore } from "../ui/model/boardStore";
import { defaultSettings } from "../ui/model/settings";
import { BoardLayout } from "../ui/views/BoardLayout";
import { ColumnView } from "../ui/views/ColumnView";
import { KanbanCardView } from "../ui/views/KanbanCardView";
import { OverlayRoot } from "../ui/views/OverlayRoot";
import { Sidebar } from "../ui/views/Sidebar";
import { countRenders } from "../tests/support/renderCounter";
import { boardOf } from "./boards";
import "../ui/main.css";

const board = boardOf(2000);

export interface Keystroke {
  /** From the input event's first listener to the end of the re-render it caused. */
  ms: number;
  renders: Record<string, number>;
}

const renders = countRenders({ OverlayRoot, BoardLayout, Sidebar, ColumnView, KanbanCardView });
const keystrokes: Keystroke[] = [];
let start = 0;
// The first listener of the event, and a task queued after its last: Preact re-renders in a
// microtask the handler queues, which runs before this one.
window.addEventListener(
  "input",
  () => {
    renders.reset();
    start = performance.now();
  },
  true,
);
window.addEventListener("input", () =>
  queueMicrotask(() =>
    keystrokes.push({ ms: performance.now() - start, renders: renders.counts() }),
  ),
);

/** `updateCard` alone on a store that is drawn nowhere but followed as the views follow theirs. */
async function modelAlone(times: number): Promise<number[]> {
  const store = new BoardStore({
    bridge: createHostBridge(undefined),
    storage: {
      getItem: () => JSON.stringify(board),
      setItem: () => undefined,
    } as unknown as Storage,
    settings: { value: defaultSettings },
  });
  await store.init();
  const stops = [
    ...store.columns.map((column) => {
      const ids = store.cardIdsOf(column.id);
      return effect(() => void ids.value.length);
    }),
    ...store.cards.map((card) => {
      const record = store.cardById(card.id)!;
      return effect(() => void record.value.content);
    }),
  ];
  const figures: number[] = [];
  for (let i = 0; i < times; i++) {
    const at = performance.now();
    store.updateCard("card1234", { content: `typing ${i}` });
    figures.push(performance.now() - at);
  }
  stops.forEach((stop) => stop());
  return figures;
}

/** Copies every drawn card's rectangle into its freeform fields, as a switch to freeform does. */
function snapshot(): number {
  const at = performance.now();
  boardStore.snapshotForFreeform();
  return performance.now() - at;
}

declare global {
  interface Window {
    keystrokeBench: {
      cardCount: number;
      keystrokes: Keystroke[];
      modelAlone: typeof modelAlone;
      snapshot: typeof snapshot;
      content(cardId: string): string | undefined;
    };
  }
}

window.keystrokeBench = {
  cardCount: board.cards.length,
  keystrokes,
  modelAlone,
  snapshot,
  content: (cardId) => boardStore.cardById(cardId)?.value.content,
};
localStorage.setItem("kestro-board", JSON.stringify(board));
render(<OverlayRoot />, document.getElementById("app")!);
