// Where things are during a drag: item and list rectangles, the slot after the last item, the
// list under a point, and scrolling a list whose edge the pointer is near.
import type { Rect } from "../model/geometry";
import type { Point } from "./pointerMachine";
import { contains } from "./sortableIndex";
import { lists, type SortableListHandle } from "./sortableLists";

/** The band along a scrolling edge that scrolls towards it. */
export const autoScrollBandPx = 30;

export const rectOf = (element: Element): Rect => {
  const { left, top, right, bottom } = element.getBoundingClientRect();
  return { left, top, right, bottom };
};

export function clip(rect: Rect, to: Rect): Rect | null {
  const clipped = {
    left: Math.max(rect.left, to.left),
    top: Math.max(rect.top, to.top),
    right: Math.min(rect.right, to.right),
    bottom: Math.min(rect.bottom, to.bottom),
  };
  return clipped.left < clipped.right && clipped.top < clipped.bottom ? clipped : null;
}

export const viewport = (): Rect => ({
  left: 0,
  top: 0,
  right: window.innerWidth,
  bottom: window.innerHeight,
});

export interface ListLayout {
  /** Items side by side in one row (the columns row), else rows of `tracks` items. */
  inRow: boolean;
  tracks: number;
  columnGap: number;
  rowGap: number;
}

export function layoutOf(list: HTMLElement): ListLayout {
  const style = getComputedStyle(list);
  return {
    inRow: style.display.includes("flex") && !style.flexDirection.startsWith("column"),
    tracks: style.display.includes("grid")
      ? style.gridTemplateColumns.split(" ").filter(Boolean).length
      : 1,
    columnGap: parseFloat(style.columnGap) || 0,
    rowGap: parseFloat(style.rowGap) || 0,
  };
}

/** Where one more item would go after the last: beside it in a row or a grid row with room, else below. */
export function nextSlot(entries: readonly HTMLElement[], layout: ListLayout): Rect | null {
  const lastElement = entries[entries.length - 1];
  if (!lastElement) return null;
  const last = rectOf(lastElement);
  const width = last.right - last.left;
  const height = last.bottom - last.top;
  const { inRow, tracks } = layout;
  if (inRow || (entries.length - 1) % tracks < tracks - 1) {
    const left = last.right + layout.columnGap;
    return { left, top: last.top, right: left + width, bottom: last.bottom };
  }
  const left = tracks > 1 ? rectOf(entries[0]).left : last.left;
  const top = last.bottom + layout.rowGap;
  return { left, top, right: left + width, bottom: top + height };
}

/**
 * The entries' rectangles clipped to `visible`, measured only around the point: items lie in
 * reading order, so a binary search finds the row, and rows farther away can hold neither the
 * point nor the nearest centre. A long list costs a few rectangles, not one per item.
 */
export function entryRects(
  entries: readonly HTMLElement[],
  layout: ListLayout,
  point: Point,
  visible: Rect | null,
): (Rect | null)[] {
  const rects: (Rect | null)[] = entries.map(() => null);
  if (!visible) return rects;
  const passed = (rect: Rect) => (layout.inRow ? rect.right <= point.x : rect.bottom <= point.y);
  let low = 0;
  let high = entries.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (passed(rectOf(entries[middle]))) low = middle + 1;
    else high = middle;
  }
  const reach = 2 * layout.tracks;
  const from = Math.max(0, low - reach);
  const to = Math.min(entries.length, low + reach);
  for (let index = from; index < to; index++) rects[index] = clip(rectOf(entries[index]), visible);
  return rects;
}

/** The innermost list of the kind whose visible rectangle holds the point. */
export function listAt(kind: string, point: Point): SortableListHandle | null {
  let found: SortableListHandle | null = null;
  for (const list of lists) {
    const element = list.element;
    if (!element || list.options().kind !== kind) continue;
    const visible = clip(rectOf(element), viewport());
    if (!visible || !contains(visible, point)) continue;
    if (!found || found.element!.contains(element)) found = list;
  }
  return found;
}

/** Along one axis: by how much a pointer this far from the start and the end edge scrolls. */
const scrollStep = (toStart: number, toEnd: number): number =>
  toEnd < autoScrollBandPx
    ? autoScrollBandPx - toEnd
    : toStart < autoScrollBandPx
      ? toStart - autoScrollBandPx
      : 0;

export function scrollTowardsEdge(element: HTMLElement, at: Point): boolean {
  const rect = rectOf(element);
  if (!contains(rect, at)) return false;
  const style = getComputedStyle(element);
  const scrolls = (overflow: string) => overflow === "auto" || overflow === "scroll";
  if (scrolls(style.overflowY) && element.scrollHeight > element.clientHeight) {
    const before = element.scrollTop;
    element.scrollTop += scrollStep(at.y - rect.top, rect.bottom - at.y);
    if (element.scrollTop !== before) return true;
  }
  if (scrolls(style.overflowX) && element.scrollWidth > element.clientWidth) {
    const before = element.scrollLeft;
    element.scrollLeft += scrollStep(at.x - rect.left, rect.right - at.x);
    if (element.scrollLeft !== before) return true;
  }
  return false;
}
