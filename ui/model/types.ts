// The board's records and the card palette.

export type FontSize = "small" | "normal" | "large";

export interface Card {
  id: string;
  /** The note text; the first line is the task name in the data file. */
  content: string;
  /** Id of a `ColorSwatch`; unknown ids are kept and drawn with the first swatch. */
  color: string;
  columnId: string;
  /** Sort key inside the column, not an index: gaps and fractions are allowed. */
  order: number;
  /** Absent means "normal". */
  fontSize?: FontSize;
  /** Freeform geometry, as fractions of the overlay window's inner size. */
  freeformX?: number;
  freeformY?: number;
  freeformWidth?: number;
  freeformHeight?: number;
  /** Stacking number; higher is drawn on top. */
  freeformZ?: number;
  createdAt: string;
  updatedAt: string;
}

export interface Column {
  id: string;
  title: string;
  /** Sort key; ascending = left to right. */
  order: number;
  createdAt: string;
  updatedAt: string;
}

/** Both lists hold their records in stored sequence; display order comes from `order`. */
export interface Board {
  columns: Column[];
  cards: Card[];
}

export interface ColorSwatch {
  id: string;
  bg: string;
  text: string;
}

export const cardPalette: readonly ColorSwatch[] = [
  { id: "lemon", bg: "#fef9c3", text: "#713f12" },
  { id: "rose", bg: "#fce7f3", text: "#831843" },
  { id: "mint", bg: "#d1fae5", text: "#064e3b" },
  { id: "sky", bg: "#dbeafe", text: "#1e3a5f" },
  { id: "lavender", bg: "#ede9fe", text: "#4c1d95" },
  { id: "peach", bg: "#ffedd5", text: "#7c2d12" },
  { id: "slate", bg: "#e2e8f0", text: "#1e293b" },
  { id: "amber", bg: "#fef3c7", text: "#78350f" },
];

export const defaultColorId = "lemon";

export function findSwatch(id: string | undefined): ColorSwatch | undefined {
  return cardPalette.find((swatch) => swatch.id === id);
}

/** Freeform size of a card that has none, as fractions of the window. */
export const defaultFreeformWidth = 0.12;
export const defaultFreeformHeight = 0.08;
/** Where a card that has no freeform position is drawn, as fractions of the window. */
export const defaultFreeformX = 0.05;
export const defaultFreeformY = 0.1;
