// The board's operations on its records, as plain functions: each takes records and returns new
// ones, never changing a record in place, so a record that stays keeps its identity and the undo
// history can share it. The store applies what they return.
import {
  fannedIntoWindow,
  overlapArea,
  usableSize,
  type ColumnRect,
  type Rect,
  type WindowSize,
} from "./geometry";
import type { TemplateCard, TemplateColumn } from "./templates";
import {
  defaultColorId,
  defaultFreeformHeight,
  defaultFreeformWidth,
  defaultFreeformX,
  defaultFreeformY,
  type Board,
  type Card,
  type Column,
  type FontSize,
} from "./types";

/** When a change is made, and where new records get their ids. */
export interface Stamp {
  now: string;
  newId: () => string;
}

/** The fields `updateCard` may change; the id stays. */
export type CardChanges = Partial<Omit<Card, "id">>;

/** Pixels of a card that always stay on screen, and the cascade step of new cards. */
const EDGE_PX = 30;
const CASCADE_PX = 30;
const Z_RENUMBER_ABOVE = 1000;

export const byOrder = <T extends { order: number }>(a: T, b: T) => a.order - b.order;

const highestZ = (cards: readonly Card[]) =>
  cards.reduce((highest, card) => Math.max(highest, card.freeformZ ?? 0), 0);

/** A new card's font size field: none for the normal size. */
const fontSizeField = (size: FontSize): Pick<Card, "fontSize"> =>
  size === "normal" ? {} : { fontSize: size };

export function withColumnAdded(columns: readonly Column[], title: string, stamp: Stamp): Column[] {
  const top = columns.reduce((highest, column) => Math.max(highest, column.order), -1);
  const { now } = stamp;
  return [...columns, { id: stamp.newId(), title, order: top + 1, createdAt: now, updatedAt: now }];
}

/** The board without the column and its cards. */
export function withoutColumn(board: Board, columnId: string): Board {
  return {
    columns: board.columns.filter((column) => column.id !== columnId),
    cards: board.cards.filter((card) => card.columnId !== columnId),
  };
}

/** Undefined when there is no such column. */
export function withColumnRenamed(
  columns: readonly Column[],
  columnId: string,
  title: string,
  now: string,
): Column[] | undefined {
  if (!columns.some((column) => column.id === columnId)) return undefined;
  return columns.map((column) =>
    column.id === columnId ? { ...column, title, updatedAt: now } : column,
  );
}

/** Each listed column's `order` becomes its position in the list. */
export function withColumnsReordered(
  columns: readonly Column[],
  ordered: readonly Pick<Column, "id">[],
  now: string,
): Column[] {
  const positions = new Map<string, number>();
  ordered.forEach((column, position) => positions.set(column.id, position));
  return columns.map((column) => {
    const position = positions.get(column.id);
    return position === undefined ? column : { ...column, order: position, updatedAt: now };
  });
}

export interface NewCard {
  columnId: string;
  color?: string;
  fontSize: FontSize;
  /** The window when the board is freeform: the card then gets a place of its own. */
  freeform?: WindowSize;
  /** A card the new one cascades from, in freeform. */
  sourceCardId?: string;
}

/**
 * An empty card after the last of its column. In freeform it cascades from a placed source card,
 * or else by the number of placed cards in the column, above every other card.
 */
export function appendedCard(cards: readonly Card[], wanted: NewCard, stamp: Stamp): Card {
  const { columnId } = wanted;
  const { now } = stamp;
  const siblings = cards.filter((card) => card.columnId === columnId);
  const top = siblings.reduce((highest, card) => Math.max(highest, card.order), -1);
  const card: Card = {
    id: stamp.newId(),
    content: "",
    color: wanted.color ?? defaultColorId,
    columnId,
    order: top + 1,
    ...fontSizeField(wanted.fontSize),
    createdAt: now,
    updatedAt: now,
  };
  if (!wanted.freeform) return card;
  const { width: W, height: H } = usableSize(wanted.freeform);
  const found = cards.find((other) => other.id === wanted.sourceCardId);
  const source = found?.freeformX === undefined ? undefined : found;
  const z = highestZ(cards) + 1;
  if (source) {
    return Object.assign(card, {
      freeformX: source.freeformX! + CASCADE_PX / W,
      freeformY: (source.freeformY ?? 0) + CASCADE_PX / H,
      freeformWidth: source.freeformWidth ?? defaultFreeformWidth,
      freeformHeight: source.freeformHeight ?? defaultFreeformHeight,
      freeformZ: z,
    });
  }
  const k = siblings.filter((sibling) => sibling.freeformX !== undefined).length;
  return Object.assign(card, {
    freeformX: defaultFreeformX + (k * CASCADE_PX) / W,
    freeformY: defaultFreeformY + (k * CASCADE_PX) / H,
    freeformWidth: defaultFreeformWidth,
    freeformHeight: defaultFreeformHeight,
    freeformZ: z,
  });
}

/**
 * A freeform card centred on a window point, last in the column under it (the first column when
 * it touches none); undefined without columns.
 */
export function cardPlacedAt(
  board: Board,
  point: { x: number; y: number },
  view: { window: WindowSize; columns: readonly ColumnRect[]; fontSize: FontSize },
  stamp: Stamp,
): Card | undefined {
  if (board.columns.length === 0) return undefined;
  const { width: W, height: H } = usableSize(view.window);
  const w = defaultFreeformWidth * W;
  const h = defaultFreeformHeight * H;
  const left = point.x - w / 2;
  const top = point.y - h / 2;
  const rect = { left, top, right: left + w, bottom: top + h };
  const columnId = mostOverlapped(rect, view.columns, null) ?? board.columns[0].id;
  const now = stamp.now;
  return {
    id: stamp.newId(),
    content: "",
    color: defaultColorId,
    columnId,
    order: board.cards.filter((card) => card.columnId === columnId).length,
    ...fontSizeField(view.fontSize),
    freeformX: left / W,
    freeformY: top / H,
    freeformWidth: defaultFreeformWidth,
    freeformHeight: defaultFreeformHeight,
    freeformZ: highestZ(board.cards) + 1,
    createdAt: now,
    updatedAt: now,
  };
}

export function changedCard(card: Card, changes: CardChanges, now: string): Card {
  return { ...card, ...changes, id: card.id, updatedAt: now };
}

export function withoutCard(cards: readonly Card[], cardId: string): Card[] {
  return cards.filter((card) => card.id !== cardId);
}

/** A copy right after its source in the source's column; undefined when there is no source. */
export function withCardDuplicated(
  cards: readonly Card[],
  cardId: string,
  stamp: Stamp,
): Card[] | undefined {
  const source = cards.find((card) => card.id === cardId);
  if (!source) return undefined;
  const { now } = stamp;
  const copy: Card = {
    ...source,
    id: stamp.newId(),
    order: source.order + 0.5,
    createdAt: now,
    updatedAt: now,
  };
  return renumberColumnCards([...cards, copy], source.columnId);
}

/** The listed cards become that column's cards in the listed order (the end of a kanban drag). */
export function withColumnCards(
  cards: readonly Card[],
  columnId: string,
  cardIds: readonly string[],
  now: string,
): Card[] {
  const positions = new Map<string, number>();
  cardIds.forEach((id, position) => positions.set(id, position));
  return cards.map((card) => {
    const position = positions.get(card.id);
    return position === undefined ? card : { ...card, columnId, order: position, updatedAt: now };
  });
}

/** The visible column the rectangle overlaps most, the earlier one on a tie; else `initial`. */
export function mostOverlapped(
  rect: Rect,
  columns: readonly ColumnRect[],
  initial: string | null,
): string | null {
  let best = initial;
  let bestArea = 0;
  for (const { columnId, rect: columnRect } of columns) {
    if (!columnId) continue;
    const area = overlapArea(rect, columnRect);
    if (area > bestArea) {
      best = columnId;
      bestArea = area;
    }
  }
  return best;
}

/**
 * The freeform card in the column it overlaps most, keeping its order value; undefined when it
 * has no place or stays where it is.
 */
export function reassignedByOverlap(
  card: Card,
  view: { window: WindowSize; columns: readonly ColumnRect[] },
  now: string,
): Card | undefined {
  if (card.freeformX === undefined || card.freeformY === undefined) return undefined;
  const { width: W, height: H } = usableSize(view.window);
  const left = card.freeformX * W;
  const top = card.freeformY * H;
  const rect = {
    left,
    top,
    right: left + (card.freeformWidth ?? defaultFreeformWidth) * W,
    bottom: top + (card.freeformHeight ?? defaultFreeformHeight) * H,
  };
  const columnId = mostOverlapped(rect, view.columns, card.columnId);
  if (columnId === null || columnId === card.columnId) return undefined;
  return { ...card, columnId, updatedAt: now };
}

/**
 * What places every drawn card where it is on screen, as fractions of the window; cards scrolled
 * out of sight in their column are brought where they can be grabbed. Applied to any list of
 * cards, it changes only the cards drawn now.
 */
export function freeformPlacement(
  cards: readonly Card[],
  cardRect: (cardId: string) => Rect | undefined,
  window: WindowSize,
): (cards: readonly Card[]) => Card[] {
  const size = usableSize(window);
  const { width: W, height: H } = size;
  const byColumn = new Map<string, { id: string; rect: Rect }[]>();
  for (const card of cards) {
    const rect = cardRect(card.id);
    if (!rect) continue;
    let column = byColumn.get(card.columnId);
    if (!column) byColumn.set(card.columnId, (column = []));
    column.push({ id: card.id, rect });
  }
  const placed = new Map<string, Rect>();
  for (const column of byColumn.values()) {
    const rects = fannedIntoWindow(
      column.map((entry) => entry.rect),
      size,
      EDGE_PX,
    );
    column.forEach((entry, i) => placed.set(entry.id, rects[i]));
  }
  return (cards) =>
    cards.map((card) => {
      const rect = placed.get(card.id);
      if (!rect) return card;
      return {
        ...card,
        freeformX: rect.left / W,
        freeformY: rect.top / H,
        freeformWidth: (rect.right - rect.left) / W,
        freeformHeight: (rect.bottom - rect.top) / H,
      };
    });
}

/** The card moved to a window point, with at least 30 px of it left on screen. */
export function movedFreeform(
  card: Card,
  left: number,
  top: number,
  window: WindowSize,
  now: string,
): Card {
  const { width: W, height: H } = usableSize(window);
  const w = (card.freeformWidth ?? defaultFreeformWidth) * W;
  const x = Math.max(EDGE_PX - w, Math.min(W - EDGE_PX, left));
  const y = Math.max(0, Math.min(H - EDGE_PX, top));
  return { ...card, freeformX: x / W, freeformY: y / H, updatedAt: now };
}

/** The size as given, as fractions of the window: the view applies the minimum sizes. */
export function resizedFreeform(
  card: Card,
  width: number,
  height: number,
  window: WindowSize,
  now: string,
): Card {
  const { width: W, height: H } = usableSize(window);
  return { ...card, freeformWidth: width / W, freeformHeight: height / H, updatedAt: now };
}

/**
 * The card raised one above all others: that card alone, or, once stacking numbers pass 1000,
 * every card with the stacked ones renumbered 1, 2, 3, ….
 */
export function raised(cards: readonly Card[], card: Card): { card: Card } | { cards: Card[] } {
  const z = highestZ(cards);
  const top = { ...card, freeformZ: z + 1 };
  if (z <= Z_RENUMBER_ABOVE) return { card: top };
  return { cards: normalizeZOrder(cards.map((other) => (other.id === card.id ? top : other))) };
}

/** Fresh records made from a template. */
export function templateBoard(
  templateColumns: readonly TemplateColumn[],
  templateCards: readonly TemplateCard[],
  stamp: Stamp,
): Board {
  const { now } = stamp;
  const columns: Column[] = templateColumns.map((column, order) => ({
    id: stamp.newId(),
    title: column.title,
    order,
    createdAt: now,
    updatedAt: now,
  }));
  const cards: Card[] = templateCards.map((card, order) => ({
    id: stamp.newId(),
    content: card.content,
    color: card.color ?? defaultColorId,
    columnId: columns[card.columnIndex]?.id ?? columns[0]?.id ?? "",
    order,
    createdAt: now,
    updatedAt: now,
  }));
  return { columns, cards };
}

/**
 * Sorts a column's cards by order (stable) and numbers them 0, 1, 2, …; `updatedAt` stays, and so
 * does the record of a card whose number stays.
 */
function renumberColumnCards(cards: Card[], columnId: string): Card[] {
  const renumbered = new Map(
    cards
      .filter((card) => card.columnId === columnId)
      .sort(byOrder)
      .map((card, position) => [card, position]),
  );
  return cards.map((card) => {
    const order = renumbered.get(card);
    return order === undefined || order === card.order ? card : { ...card, order };
  });
}

/** Renumbers the stacked cards 1, 2, 3, … in their stacking order (stable); unchanged ones stay. */
function normalizeZOrder(cards: Card[]): Card[] {
  const renumbered = new Map(
    cards
      .filter((card) => card.freeformZ !== undefined)
      .sort((a, b) => a.freeformZ! - b.freeformZ!)
      .map((card, position) => [card, position + 1]),
  );
  return cards.map((card) => {
    const freeformZ = renumbered.get(card);
    return freeformZ === undefined || freeformZ === card.freeformZ ? card : { ...card, freeformZ };
  });
}
