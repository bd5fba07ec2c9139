// What a press on a floating card takes hold of, when that becomes a move or a resize, and the
// arithmetic of a resize. No DOM here: the card view feeds window pixels in.
import { sumOfAxes, type PointerRules } from "./pointerMachine";

/** The edges a resize handle moves; there are no top corners. */
export type ResizeEdges = "n" | "s" | "e" | "w" | "se" | "sw";

/** The card's body (a move) or one of its resize handles. */
export type FreeformGrab = "move" | ResizeEdges;

export const moveThresholdPx = 4;
export const clickGuardMs = 200;
export const minWidthPx = 120;
export const minHeightPx = 60;

/** A move waits for the threshold; a resize is under way from its press. */
export const freeformRules: PointerRules<FreeformGrab> = {
  startsDrag: (dx, dy, grab) => grab !== "move" || sumOfAxes(dx, dy) >= moveThresholdPx,
  dragsAtPress: (grab) => grab !== "move",
  clickGuardMs,
};

/** Window pixels: left, top, width, height. */
export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * The box after dragging `edges` by (dx, dy) from `start`. A left or top edge moves alone: the
 * opposite edge stays where it was, also once the minimum size stops the shrinking.
 */
export function resizedBox(start: Box, edges: ResizeEdges, dx: number, dy: number): Box {
  const box = { ...start };
  if (edges.includes("e")) box.w = Math.max(minWidthPx, start.w + dx);
  if (edges.includes("w")) {
    box.w = Math.max(minWidthPx, start.w - dx);
    box.x = start.x + start.w - box.w;
  }
  if (edges.includes("s")) box.h = Math.max(minHeightPx, start.h + dy);
  if (edges.includes("n")) {
    box.h = Math.max(minHeightPx, start.h - dy);
    box.y = start.y + start.h - box.h;
  }
  return box;
}
