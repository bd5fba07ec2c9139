// One drag of a sortable item, without the DOM: which list holds the placeholder where, and what
// each list must be told about it.
//
//   idle → watching (a press on an item) → dragging (moved far enough) → dropping (the glide) → idle
//   idle → holding (picked up by key) → idle
//
// Lists are whatever handles the owner gives; items are records with an id.

export interface Identified {
  id: string;
}

/** An item of a list as shown during a drag: the placeholder carries the flag. */
export type Entry<T extends Identified> = T & { placeholder?: true };

/** The placeholder's id while a press is only watched; a started drag gives it the item's id. */
export const placeholderId = "sortable-placeholder";

export type SortablePhase = "idle" | "watching" | "dragging" | "dropping" | "holding";

export interface Notice<L, T extends Identified> {
  list: L;
  kind: "preview" | "drop";
  items: Entry<T>[];
}

const withoutPlaceholder = <T extends Identified>(entries: readonly Entry<T>[]) =>
  entries.filter((entry) => !entry.placeholder);

const insertAt = <E>(entries: readonly E[], index: number, entry: E): E[] => [
  ...entries.slice(0, index),
  entry,
  ...entries.slice(index),
];

export class SortableDrag<L, T extends Identified> {
  phase: SortablePhase = "idle";
  origin: L | null = null;
  originIndex = 0;
  item: T | null = null;
  /** The list holding the placeholder (or, held by key, the item). */
  holder: L | null = null;
  private placeholder: Entry<T> | null = null;
  /** What each list was last told during this drag. */
  private told = new Map<L, Entry<T>[]>();

  /** `itemsOf` gives a list's items as its owner shows them now. */
  constructor(private readonly itemsOf: (list: L) => readonly Entry<T>[]) {}

  /** The list's entries as they are now, with the placeholder where it sits. */
  entries(list: L): readonly Entry<T>[] {
    return this.told.get(list) ?? this.itemsOf(list);
  }

  /** The placeholder's index in `list`, or -1. */
  placeholderIndex(list: L): number {
    return this.entries(list).findIndex((entry) => entry.placeholder);
  }

  /** A press on an item; false when another drag is under way. */
  watch(list: L, index: number): boolean {
    if (this.phase !== "idle" && this.phase !== "watching") return false;
    this.reset();
    const item = this.itemsOf(list)[index];
    // A slot still drawn from a drop just landed is nothing to take hold of.
    if (!item || item.placeholder) return false;
    this.phase = "watching";
    this.origin = this.holder = list;
    this.originIndex = index;
    this.item = item;
    this.placeholder = { ...item, id: placeholderId, placeholder: true };
    return true;
  }

  /** The press ended before the threshold. */
  unwatch(): void {
    if (this.phase === "watching") this.reset();
  }

  /** The threshold is crossed: the placeholder takes the item's place. */
  start(): Notice<L, T>[] {
    if (this.phase !== "watching") return [];
    this.phase = "dragging";
    this.placeholder = { ...this.placeholder!, id: this.item!.id };
    const entries = [...this.itemsOf(this.origin!)];
    // The list may have been drawn anew since the press (a drop landing just before it).
    const at = entries.findIndex((entry) => entry.id === this.item!.id);
    if (at >= 0) this.originIndex = at;
    entries[this.originIndex] = this.placeholder;
    return [this.tell(this.origin!, "preview", entries)];
  }

  /** The tracked point lies over `list`, where the placeholder belongs at `index`. */
  moveTo(list: L, index: number): Notice<L, T>[] {
    if (this.phase !== "dragging") return [];
    if (list === this.holder) {
      if (this.placeholderIndex(list) === index) return [];
      const items = withoutPlaceholder(this.entries(list));
      return [this.tell(list, "preview", insertAt(items, index, this.placeholder!))];
    }
    const notices = this.leaveHolder();
    const origin = this.origin!;
    if (origin !== list && !notices.some((notice) => notice.list === origin)) {
      notices.push(this.tell(origin, "preview", withoutPlaceholder(this.entries(origin))));
    }
    this.holder = list;
    const items = withoutPlaceholder(this.entries(list));
    notices.push(this.tell(list, "preview", insertAt(items, index, this.placeholder!)));
    return notices;
  }

  /** The tracked point lies over no list: the placeholder goes back where the drag began. */
  moveToNone(): Notice<L, T>[] {
    if (this.phase !== "dragging") return [];
    const origin = this.origin!;
    if (this.holder === origin && this.placeholderIndex(origin) === this.originIndex) return [];
    const back = insertAt(
      withoutPlaceholder(this.entries(origin)),
      this.originIndex,
      this.placeholder!,
    );
    const notices = [this.tell(origin, "preview", back)];
    if (this.holder !== origin) notices.push(...this.leaveHolder());
    this.holder = origin;
    return notices;
  }

  /** The release: the list and index the item glides to. */
  drop(): { list: L; index: number } | null {
    if (this.phase !== "dragging") return null;
    this.phase = "dropping";
    return this.landing();
  }

  /** The glide is over: the receiving list, then the origin when that is another list. */
  finish(): Notice<L, T>[] {
    if (this.phase !== "dropping") return [];
    const origin = this.origin!;
    const { list, index } = this.landing();
    const items = withoutPlaceholder(this.entries(list));
    const notices = [this.tell(list, "drop", insertAt(items, index, this.item!))];
    if (list !== origin) {
      notices.push(this.tell(origin, "drop", withoutPlaceholder(this.entries(origin))));
    }
    this.reset();
    return notices;
  }

  /** The list holding the placeholder and its index there; the origin's place without one. */
  private landing(): { list: L; index: number } {
    const list = this.holder ?? this.origin!;
    const index = this.placeholderIndex(list);
    return { list, index: index >= 0 ? index : this.originIndex };
  }

  /** Enter or Space on an item: it is held in its place, without a placeholder. */
  pickUp(list: L, index: number): boolean {
    if (this.phase !== "idle") return false;
    const item = this.itemsOf(list)[index];
    if (!item) return false;
    this.reset();
    this.phase = "holding";
    this.origin = this.holder = list;
    this.originIndex = index;
    this.item = item;
    return true;
  }

  /** The held item's index in its list. */
  heldIndex(): number {
    return this.entries(this.holder!).findIndex((entry) => entry.id === this.item!.id);
  }

  /** An arrow key: one place later (+1) or earlier (-1); nothing at either end. */
  step(by: 1 | -1): Notice<L, T>[] {
    if (this.phase !== "holding") return [];
    const list = this.holder!;
    const from = this.heldIndex();
    const items = this.entries(list).filter((entry) => entry.id !== this.item!.id);
    const to = from + by;
    if (to < 0 || to > items.length) return [];
    return [this.tell(list, "drop", insertAt(items, to, this.item!))];
  }

  /** Tab onto another list: the held item goes to its end or its beginning. */
  carryTo(list: L, atEnd: boolean): Notice<L, T>[] {
    if (this.phase !== "holding" || list === this.holder) return [];
    const from = this.holder!;
    const items = [...this.entries(list)];
    const rest = this.entries(from).filter((entry) => entry.id !== this.item!.id);
    this.holder = list;
    return [
      this.tell(list, "drop", atEnd ? [...items, this.item!] : [this.item!, ...items]),
      this.tell(from, "drop", rest),
    ];
  }

  /** The put-down: the list is told its items once more, unchanged. */
  putDown(): Notice<L, T>[] {
    if (this.phase !== "holding") return [];
    const notice = this.tell(this.holder!, "preview", [...this.entries(this.holder!)]);
    this.reset();
    return [notice];
  }

  private leaveHolder(): Notice<L, T>[] {
    const holder = this.holder;
    if (holder === null || this.placeholderIndex(holder) < 0) return [];
    return [this.tell(holder, "preview", withoutPlaceholder(this.entries(holder)))];
  }

  private tell(list: L, kind: Notice<L, T>["kind"], items: Entry<T>[]): Notice<L, T> {
    this.told.set(list, items);
    return { list, kind, items };
  }

  private reset(): void {
    this.phase = "idle";
    this.origin = this.holder = this.item = this.placeholder = null;
    this.originIndex = 0;
    this.told = new Map();
  }
}
