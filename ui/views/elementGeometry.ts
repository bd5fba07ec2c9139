// The board's on-screen layout, read from the drawn elements whenever the store asks.
import type { Rect, ViewGeometry } from "../model/geometry";
import { cardElement } from "./cardElements";

function rectOf(element: Element): Rect {
  const { left, top, right, bottom } = element.getBoundingClientRect();
  return { left, top, right, bottom };
}

/** Columns carry `data-column-id`, in document order as laid out; cards are found by their id. */
export function elementGeometry(root: ParentNode = document): ViewGeometry {
  return {
    visibleColumns: () =>
      [...root.querySelectorAll<HTMLElement>(".column[data-column-id]")].map((element) => ({
        columnId: element.dataset.columnId || undefined,
        rect: rectOf(element),
      })),
    cardRect: (cardId) => {
      const element = cardElement(cardId);
      return element && rectOf(element);
    },
    windowSize: () => ({ width: window.innerWidth, height: window.innerHeight }),
  };
}
