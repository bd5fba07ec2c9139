// The mounted card elements by card id, so that the board's geometry finds a card's element
// without searching the page.
import { useMemo } from "preact/hooks";

const mounted = new Map<string, HTMLElement>();

/** The ref for a card's element: the element is known by the card's id while it is mounted. */
export function useCardElement(cardId: string): (element: HTMLElement | null) => void {
  return useMemo(() => {
    let current: HTMLElement | null = null;
    return (element: HTMLElement | null) => {
      // Another view may have taken the id over meanwhile; its entry stays.
      if (current && mounted.get(cardId) === current) mounted.delete(cardId);
      current = element;
      if (element) mounted.set(cardId, element);
    };
  }, [cardId]);
}

export function cardElement(cardId: string): HTMLElement | undefined {
  return mounted.get(cardId);
}
