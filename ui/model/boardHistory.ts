// Undo and redo: each user action is one step, kept as the whole board before and after it. The
// records are never changed in place, so a snapshot shares them with the board and costs little.
import type { Board, Card, Column } from "./types";

/** Steps kept for undo; the oldest go first. */
export const HISTORY_LIMIT = 100;

export interface HistoryStep {
  before: Board;
  after: Board;
  /** What the step did, as the user reads it: "Card deleted". */
  what: string;
}

export class BoardHistory {
  private undoList: HistoryStep[] = [];
  private redoList: HistoryStep[] = [];
  /** The board when the step under way began; undefined while none is. */
  private opened: Board | undefined;

  /** The step the next undo takes back. */
  get latest(): HistoryStep | undefined {
    return this.undoList.at(-1);
  }

  /** Every change until `end` joins one step; a step under way goes on. */
  begin(board: Board): void {
    this.opened ??= board;
  }

  /** Ends the step under way; returns it when it changed the board. */
  end(board: Board): HistoryStep | undefined {
    const before = this.opened;
    if (!before) return undefined;
    this.opened = undefined;
    return this.push(before, board);
  }

  /** A change of the board: its own step unless one is under way. */
  changed(before: Board, after: Board): HistoryStep | undefined {
    return this.opened ? undefined : this.push(before, after);
  }

  undo(): HistoryStep | undefined {
    const step = this.undoList.pop();
    if (step) this.redoList.push(step);
    return step;
  }

  redo(): HistoryStep | undefined {
    const step = this.redoList.pop();
    if (step) this.undoList.push(step);
    return step;
  }

  /** Forgets every step; a step under way starts again from `board`. */
  clear(board: Board): void {
    this.undoList = [];
    this.redoList = [];
    if (this.opened) this.opened = board;
  }

  /**
   * Applies a change that is no step of its own (the freeform places the cards get from the
   * kanban layout) to every kept board, so that no undo takes it back.
   */
  rewrite(change: (cards: readonly Card[]) => Card[]): void {
    const rewritten = (board: Board): Board => ({ ...board, cards: change(board.cards) });
    for (const step of [...this.undoList, ...this.redoList]) {
      step.before = rewritten(step.before);
      step.after = rewritten(step.after);
    }
    if (this.opened) this.opened = rewritten(this.opened);
  }

  private push(before: Board, after: Board): HistoryStep | undefined {
    if (!userVisibleChange(before, after)) return undefined;
    const step = { before, after, what: describeChange(before, after) };
    this.undoList.push(step);
    if (this.undoList.length > HISTORY_LIMIT) this.undoList.shift();
    this.redoList = [];
    return step;
  }
}

// A drop back where the card was still touches `updatedAt`, and a press raises a freeform card:
// an undo of such a "step" would show nothing.
const unseenFields = new Set(["updatedAt", "freeformZ"]);

function sameRecord(a: Card | Column, b: Card | Column): boolean {
  if (a === b) return true;
  const fields = new Set([...Object.keys(a), ...Object.keys(b)]);
  return [...fields].every(
    (field) =>
      unseenFields.has(field) ||
      (a as unknown as Record<string, unknown>)[field] ===
        (b as unknown as Record<string, unknown>)[field],
  );
}

function sameRecords(a: readonly (Card | Column)[], b: readonly (Card | Column)[]): boolean {
  return a === b || (a.length === b.length && a.every((record, i) => sameRecord(record, b[i])));
}

function userVisibleChange(before: Board, after: Board): boolean {
  return !sameRecords(before.columns, after.columns) || !sameRecords(before.cards, after.cards);
}

const byId = <T extends { id: string }>(records: readonly T[]) =>
  new Map(records.map((record) => [record.id, record]));

/** Names the change from `before` to `after`, as one user action makes it. */
export function describeChange(before: Board, after: Board): string {
  const columnsAfter = byId(after.columns);
  const gone = new Set(before.columns.filter((c) => !columnsAfter.has(c.id)).map((c) => c.id));
  if (gone.size > 0) {
    const count = before.cards.filter((card) => gone.has(card.columnId)).length;
    return `Column deleted with ${count} ${count === 1 ? "card" : "cards"}`;
  }
  const columnsBefore = byId(before.columns);
  if (after.columns.some((c) => !columnsBefore.has(c.id))) return "Column added";
  const cardsBefore = byId(before.cards);
  const cardsAfter = byId(after.cards);
  if (before.cards.some((card) => !cardsAfter.has(card.id))) return "Card deleted";
  if (after.cards.some((card) => !cardsBefore.has(card.id))) return "Card added";
  if (after.columns.some((c) => columnsBefore.get(c.id)!.title !== c.title)) {
    return "Column renamed";
  }
  if (after.columns.some((c) => columnsBefore.get(c.id)!.order !== c.order)) {
    return "Columns reordered";
  }
  const pairs = after.cards.map((card) => [cardsBefore.get(card.id)!, card] as const);
  const differs = (field: keyof Card) => pairs.some(([a, b]) => a[field] !== b[field]);
  if (differs("content")) return "Card text edited";
  if (differs("color")) return "Card colour changed";
  if (differs("fontSize")) return "Card text size changed";
  if (differs("freeformWidth") || differs("freeformHeight")) return "Card resized";
  return "Card moved";
}
