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
