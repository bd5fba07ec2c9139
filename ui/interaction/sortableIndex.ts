// Where a dragged item lands in a list, from rectangles alone: it serves a single track, a grid
// in both directions and a row alike.
import type { Rect } from "../model/geometry";
import type { Point } from "./pointerMachine";

export type { Rect };

export interface DropSlots {
  /** Each entry's rectangle clipped to the list's visible part, or null when none of it shows. */
  entries: readonly (Rect | null)[];
  /** The placeholder's index among the entries, or -1 when it is in another list. */
  placeholder: number;
  /** Where one more item would be laid out after the last entry; null for an empty list. */
  next: Rect | null;
  /** The rectangles the placeholder had at the indexes it held in this list during this drag. */
  remembered: ReadonlyMap<number, Rect>;
}

export const contains = (rect: Rect, point: Point): boolean =>
  point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;

const distanceToCentre = (rect: Rect, point: Point): number =>
  Math.hypot((rect.left + rect.right) / 2 - point.x, (rect.top + rect.bottom) / 2 - point.y);

/**
 * The placeholder's index in the list after the move (counted among the items without it), or
 * null when it stays where it is.
 */
export function dropIndex(point: Point, slots: DropSlots): number | null {
  const { entries, placeholder, next, remembered } = slots;
  const items = entries.length - (placeholder >= 0 ? 1 : 0);
  if (items === 0 && placeholder < 0) return 0;

  const inside = entries.findIndex((rect) => rect !== null && contains(rect, point));
  if (inside >= 0) {
    // A slot of another size than the item that took it would flip the two back and forth.
    const before = remembered.get(inside);
    // Only the placeholder's own list: elsewhere the slot it once had there is gone.
    if (placeholder >= 0 && inside !== placeholder && before && !contains(before, point)) {
      return null;
    }
    return inside;
  }

  let nearest = -1;
  let best = Infinity;
  entries.forEach((rect, index) => {
    if (!rect) return;
    const distance = distanceToCentre(rect, point);
    if (distance < best) [nearest, best] = [index, distance];
  });
  if (next && distanceToCentre(next, point) < best) return items;
  return nearest >= 0 ? nearest : items;
}
