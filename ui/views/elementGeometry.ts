// The board's on-screen layout, read from the drawn elements whenever the store asks.
import type { Rect, ViewGeometry } from "../model/geometry";

function rectOf(element: Element): Rect {
  const { left, top, right, bottom } = element.getBoundingClientRect();
  return { left, top, right, bottom };
}

/** Columns carry `data-column-id`, cards `data-card-id`; document order is layout order. */
export function elementGeometry(root: ParentNode = document): ViewGeometry {
  return {
    visibleColumns: () =>
      [...root.querySelectorAll<HTMLElement>(".column[data-column-id]")].map((element) => ({
        columnId: element.dataset.columnId || undefined,
        rect: rectOf(element),
      })),
    // Ids are opaque texts, so they are compared, never put into a selector.
    cardRect: (cardId) => {
      const element = [...root.querySelectorAll<HTMLElement>("[data-card-id]")].find(
        (candidate) => candidate.dataset.cardId === cardId,
      );
      return element && rectOf(element);
    },
    windowSize: () => ({ width: window.innerWidth, height: window.innerHeight }),
  };
}
