// The sortable lists on the page and the one drag they share: pointer and keys both move items
// through it, and every list of a kind hears what it should show.
import { SortableDrag, type Identified, type Notice } from "./sortableMoves";
import type { SortableOptions } from "./sortableList";

/** Marks an item's root element among the list element's children. */
export const sortableItemAttribute = "data-sortable-item";

export interface SortableListHandle {
  element: HTMLElement | null;
  options(): SortableOptions<Identified>;
}

export const lists = new Set<SortableListHandle>();
export const drag = new SortableDrag<SortableListHandle, Identified>(
  (list) => list.options().items,
);

export function itemElements(list: SortableListHandle): HTMLElement[] {
  const element = list.element;
  if (!element) return [];
  return [...element.children].filter(
    (child): child is HTMLElement =>
      child instanceof HTMLElement && child.hasAttribute(sortableItemAttribute),
  );
}

export function send(notices: Notice<SortableListHandle, Identified>[]): void {
  for (const { list, kind, items } of notices) {
    const options = list.options();
    if (kind === "preview") options.onPreview(items);
    else options.onDrop(items);
  }
}

export function endedForAll(kind: string): void {
  for (const list of lists) if (list.options().kind === kind) list.options().onDragEnd?.();
}

/** The mounted lists of the kind, in document order, so Tab goes where the focus would. */
export function listsOfKind(kind: string): SortableListHandle[] {
  const found = [...lists].filter((list) => list.element && list.options().kind === kind);
  return found.sort((a, b) =>
    a.element!.compareDocumentPosition(b.element!) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1,
  );
}
