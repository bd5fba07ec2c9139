// The board's cards by id: one signal per card, so that a view follows exactly the card it draws,
// and each column's sorted ids, derived again only when a card joins, leaves or moves.
import { batch, computed, signal, type ReadonlySignal, type Signal } from "@preact/signals";
import type { Card } from "./types";

const noIds: readonly string[] = [];

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}

export class CardRecords {
  private readonly records = new Map<string, Signal<Card>>();
  /**
   * The ids in stored sequence; a new list whenever a card is added or removed or changes its
   * column or order. What depends on placement alone depends on this, not on every record.
   */
  private readonly placement = signal<readonly string[]>(noIds);
  private readonly perColumn = new Map<string, ReadonlySignal<readonly string[]>>();

  /** Each column's card ids sorted by order, ties in stored sequence. */
  private readonly byColumn = computed(() => {
    const groups = new Map<string, Card[]>();
    for (const id of this.placement.value) {
      const card = this.records.get(id)!.peek();
      const group = groups.get(card.columnId);
      if (group) group.push(card);
      else groups.set(card.columnId, [card]);
    }
    const sorted = new Map<string, string[]>();
    for (const [columnId, cards] of groups) {
      sorted.set(
        columnId,
        cards.sort((a, b) => a.order - b.order).map((card) => card.id),
      );
    }
    return sorted;
  });

  /** Every card id in stored sequence; a new list only when cards are added or removed. */
  readonly ids: ReadonlySignal<readonly string[]> = (() => {
    let last = noIds;
    return computed(() => {
      const next = this.placement.value;
      if (!sameIds(next, last)) last = next;
      return last;
    });
  })();

  /** Every card in stored sequence; a new list after every change. */
  readonly list: ReadonlySignal<Card[]> = computed(() =>
    this.placement.value.map((id) => this.records.get(id)!.value),
  );

  get(cardId: string): Card | undefined {
    return this.records.get(cardId)?.peek();
  }

  /** The card's own signal while the card exists. */
  record(cardId: string): ReadonlySignal<Card> | undefined {
    return this.records.get(cardId);
  }

  /** The column's card ids in display order; the same list until the column's cards change. */
  inColumn(columnId: string): ReadonlySignal<readonly string[]> {
    let ids = this.perColumn.get(columnId);
    if (!ids) {
      let last = noIds;
      ids = computed(() => {
        const next = this.byColumn.value.get(columnId) ?? noIds;
        if (!sameIds(next, last)) last = next;
        return last;
      });
      this.perColumn.set(columnId, ids);
    }
    return ids;
  }

  /** Drops the derived lists of columns that are gone. */
  keepColumns(columnIds: ReadonlySet<string>): void {
    for (const columnId of this.perColumn.keys()) {
      if (!columnIds.has(columnId)) this.perColumn.delete(columnId);
    }
  }

  /** Adds the card at the end of the stored sequence, or replaces the record with its id. */
  put(card: Card): void {
    const record = this.records.get(card.id);
    if (!record) {
      this.records.set(card.id, signal(card));
      this.placement.value = [...this.placement.peek(), card.id];
      return;
    }
    const before = record.peek();
    batch(() => {
      record.value = card;
      if (before.columnId !== card.columnId || before.order !== card.order) {
        this.placement.value = [...this.placement.peek()];
      }
    });
  }

  /**
   * Makes `cards` (unique ids) the cards, in their sequence. A record that stays the same object
   * keeps its signal untouched, so only the views of changed cards draw again.
   */
  replaceAll(cards: readonly Card[]): void {
    const ids = cards.map((card) => card.id);
    const kept = new Set(ids);
    let moved = !sameIds(ids, this.placement.peek());
    batch(() => {
      for (const id of this.records.keys()) if (!kept.has(id)) this.records.delete(id);
      for (const card of cards) {
        const record = this.records.get(card.id);
        if (!record) {
          this.records.set(card.id, signal(card));
          continue;
        }
        const before = record.peek();
        if (before === card) continue;
        if (before.columnId !== card.columnId || before.order !== card.order) moved = true;
        record.value = card;
      }
      if (moved) this.placement.value = ids;
    });
  }
}
