// The on-screen layout that only the views know, as the board store asks for it.

/** Window client pixels. */
export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface ColumnRect {
  /** The column element's id; an element without one is skipped. */
  columnId: string | undefined;
  rect: Rect;
}

export interface WindowSize {
  width: number;
  height: number;
}

export interface ViewGeometry {
  /** The visible columns in the views' layout order. */
  visibleColumns(): ColumnRect[];
  /** The rectangle of a visible card, or undefined when it has no element. */
  cardRect(cardId: string): Rect | undefined;
  /** The overlay window's inner size, read at the moment of the call. */
  windowSize(): WindowSize;
}

/** Geometry before the views register theirs: nothing visible, the page's own size. */
export const pageGeometry: ViewGeometry = {
  visibleColumns: () => [],
  cardRect: () => undefined,
  windowSize: () =>
    typeof window === "undefined"
      ? { width: 0, height: 0 }
      : { width: window.innerWidth, height: window.innerHeight },
};

/** A window that reads 0 (not laid out yet) is taken as 1920 × 1080, so fractions stay finite. */
export function usableSize(size: WindowSize): WindowSize {
  return { width: size.width || 1920, height: size.height || 1080 };
}

/** Area shared by two rectangles; 0 when they do not overlap. */
export function overlapArea(a: Rect, b: Rect): number {
  const width = Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left));
  const height = Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
  return width * height;
}

/**
 * One column's card rectangles, in drawing order, moved where at least `edge` px of each shows:
 * those (nearly) past the top or bottom edge are laid along it, each `edge` px right of the one
 * before and drawn over it, so every one keeps an `edge` px square in view; all clamped sideways.
 */
export function fannedIntoWindow(rects: readonly Rect[], size: WindowSize, edge: number): Rect[] {
  let above = 0;
  let below = 0;
  return rects.map((rect) => {
    const width = rect.right - rect.left;
    const height = rect.bottom - rect.top;
    let { left, top } = rect;
    if (rect.bottom < 2 * edge) {
      top = 0;
      left += edge * above++;
    } else if (rect.top > size.height - 2 * edge) {
      top = size.height - edge;
      left += edge * below++;
    }
    left = Math.max(edge - width, Math.min(size.width - edge, left));
    return { left, top, right: left + width, bottom: top + height };
  });
}
