// The single owner of the board in the UI layer. Views read its signals and change the board
// only through these operations; every change ends in a deferred save.
import { batch, computed, signal, type ReadonlySignal } from "@preact/signals";
import { getHostname, onFlushSave, reportFlushed, reportSaving } from "../bridge/app";
import { errorText, hostBridge, type HostBridge } from "../bridge/hostBridge";
import { logProblem } from "../bridge/log";
import type { KeptRecovery } from "../bridge/recovery";
import { announce } from "../interaction/sortableAnnouncer";
import { BoardHistory, type HistoryStep } from "./boardHistory";
import {
  appendedCard,
  byOrder,
  cardPlacedAt,
  changedCard,
  freeformPlacement,
  mostOverlapped,
  movedFreeform,
  raised,
  reassignedByOverlap,
  resizedFreeform,
  templateBoard,
  withCardDuplicated,
  withColumnAdded,
  withColumnCards,
  withColumnRenamed,
  withColumnsReordered,
  withoutCard,
  withoutColumn,
  type CardChanges,
  type Stamp,
} from "./boardOperations";
import { BoardSaving, type SaveProblem } from "./boardSaving";
import { CardRecords } from "./cardRecords";
import { pageGeometry, type ViewGeometry } from "./geometry";
import { newId, nowIso } from "./ids";
import { noticeStore, type NoticeStore } from "./notices";
import { BoardTargets, migratePixelGeometry } from "./persistence";
import { settingsStore, type Settings } from "./settings";
import { pageStorage } from "./storageAccess";
import { fallbackHostName } from "./taskDocument";
import type { TemplateCard, TemplateColumn } from "./templates";
import type { Board, Card, Column, FontSize } from "./types";

export type { ColumnRect, Rect, ViewGeometry, WindowSize } from "./geometry";

const DELETED_NOTICE = "deleted";
/** How long the notice with "Undo" stands after a delete. */
export const DELETED_NOTICE_MS = 8000;

export interface BoardStoreOptions {
  bridge?: HostBridge;
  /** Local storage, used only without a host. */
  storage?: Storage;
  settings?: { readonly value: Settings };
  geometry?: ViewGeometry;
  notices?: NoticeStore;
  /** Says what an undo or redo changed to assistive technology. */
  announce?: (text: string) => void;
}

/** The clock and the ids of the change being made now. */
const stamp = (): Stamp => ({ now: nowIso(), newId });

export class BoardStore {
  private readonly columnList = signal<Column[]>([]);
  private readonly records = new CardRecords();
  private readonly state = computed<Board>(() => ({
    columns: this.columnList.value,
    cards: this.records.list.value,
  }));
  private readonly dropTarget = signal<string | null>(null);
  private readonly editRequest = signal<string | null>(null);
  private readonly host = signal<string>(fallbackHostName);
  private readonly bridge: HostBridge;
  private readonly settings: { readonly value: Settings };
  private readonly targets: BoardTargets;
  private readonly notices: NoticeStore;
  private readonly announce: (text: string) => void;
  private readonly history = new BoardHistory();
  /** The delete the "Undo" notice offers to take back, while it stands. */
  private offeredUndo: { step: HistoryStep; timer: ReturnType<typeof setTimeout> } | undefined;
  private geometry: ViewGeometry;
  private readonly saving: BoardSaving;

  /** True while there is no column: the overlay shows the onboarding. */
  readonly isEmpty: ReadonlySignal<boolean> = computed(() => this.columnList.value.length === 0);

  constructor(options: BoardStoreOptions = {}) {
    this.bridge = options.bridge ?? hostBridge;
    this.settings = options.settings ?? settingsStore;
    this.geometry = options.geometry ?? pageGeometry;
    this.notices = options.notices ?? noticeStore;
    this.announce = options.announce ?? announce;
    const storage = "storage" in options ? options.storage : pageStorage();
    this.targets = new BoardTargets(
      this.bridge,
      storage,
      () => this.settings.value.dataFilePath,
      this.notices,
    );
    this.saving = new BoardSaving({
      bridge: this.bridge,
      targets: this.targets,
      notices: this.notices,
      current: () => this.state.peek(),
      hostName: () => this.host.value,
      adopt: (board) => this.adopt(board),
    });
  }

  /** The whole board; a new object after every change. */
  get board(): ReadonlySignal<Board> {
    return this.state;
  }

  get columns(): readonly Column[] {
    return this.columnList.value;
  }

  get cards(): readonly Card[] {
    return this.records.list.value;
  }

  /** One card's record, followed by the views that draw it; undefined when there is no such card. */
  cardById(cardId: string): ReadonlySignal<Card> | undefined {
    return this.records.record(cardId);
  }

  /** Every card's id in stored sequence; a new list only when cards are added or removed. */
  get cardIds(): ReadonlySignal<readonly string[]> {
    return this.records.ids;
  }

  /** The column's card ids in display order; a new list only when they change. */
  cardIdsOf(columnId: string): ReadonlySignal<readonly string[]> {
    return this.records.inColumn(columnId);
  }

  /** The column highlighted as the drop target of a drag in progress. */
  get activeDropTarget(): ReadonlySignal<string | null> {
    return this.dropTarget;
  }

  /** A card just created whose view must open it for editing. */
  get editCardId(): ReadonlySignal<string | null> {
    return this.editRequest;
  }

  /** The computer's name, written into the data file. */
  get hostName(): ReadonlySignal<string> {
    return this.host;
  }

  /** The views register how to find columns and cards on screen. */
  setViewGeometry(geometry: ViewGeometry): void {
    this.geometry = geometry;
  }

  setActiveDropTarget(columnId: string | null): void {
    this.dropTarget.value = columnId;
  }

  /** Returns the pending edit request and clears it, so a new card opens for typing once. */
  consumeEditCardId(): string | null {
    const id = this.editRequest.value;
    if (id !== null) this.editRequest.value = null;
    return id;
  }

  sortedColumns(): Column[] {
    return [...this.columns].sort(byOrder);
  }

  cardsForColumn(columnId: string): Card[] {
    return this.cardIdsOf(columnId).value.map((id) => this.records.get(id)!);
  }

  addColumn(title: string): void {
    this.commit({ columns: withColumnAdded(this.columns, title, stamp()) });
  }

  removeColumn(columnId: string): void {
    this.offerUndo(this.commit(withoutColumn(this.state.peek(), columnId)));
  }

  renameColumn(columnId: string, title: string): void {
    const columns = withColumnRenamed(this.columns, columnId, title, nowIso());
    if (columns) this.commit({ columns });
  }

  /** Each listed column's `order` becomes its position in the list. */
  reorderColumns(ordered: readonly Pick<Column, "id">[]): void {
    this.commit({ columns: withColumnsReordered(this.columns, ordered, nowIso()) });
  }

  /** Appends an empty card at the end of the column; a source card only places it in freeform. */
  addCard(columnId: string, colorId?: string, sourceCardId?: string): void {
    const freeform =
      this.settings.value.mode === "freeform" ? this.geometry.windowSize() : undefined;
    const wanted = { columnId, color: colorId, fontSize: this.newCardFontSize(), freeform };
    this.appendNewCard(appendedCard(this.cards, { ...wanted, sourceCardId }, stamp()));
  }

  /** Creates a freeform card centred on a window point, in the column under it. */
  addFreeformCardAt(x: number, y: number): void {
    const view = {
      window: this.geometry.windowSize(),
      columns: this.geometry.visibleColumns(),
      fontSize: this.newCardFontSize(),
    };
    const card = cardPlacedAt(this.state.peek(), { x, y }, view, stamp());
    if (card) this.appendNewCard(card);
  }

  updateCard(cardId: string, changes: CardChanges): void {
    const card = this.records.get(cardId);
    if (!card) return;
    this.putCard(changedCard(card, changes, nowIso()));
  }

  removeCard(cardId: string): void {
    this.offerUndo(this.commit({ cards: withoutCard(this.cards, cardId) }));
  }

  /** Inserts a copy right after its source in the source's column. */
  duplicateCard(cardId: string): void {
    const cards = withCardDuplicated(this.cards, cardId, stamp());
    if (cards) this.commit({ cards });
  }

  /** Makes the listed cards that column's cards in the listed order (the end of a kanban drag). */
  setColumnCards(columnId: string, cardIds: readonly string[]): void {
    this.commit({ cards: withColumnCards(this.cards, columnId, cardIds, nowIso()) });
  }

  /** The visible column the rectangle overlaps most; the earlier one on a tie. */
  findOverlappingColumn(left: number, top: number, width: number, height: number): string | null {
    const rect = { left, top, right: left + width, bottom: top + height };
    return mostOverlapped(rect, this.geometry.visibleColumns(), null);
  }

  /** Moves a freeform card into the column it overlaps most, keeping its order value. */
  reassignCardByOverlap(cardId: string): void {
    const card = this.records.get(cardId);
    if (!card) return;
    const view = { window: this.geometry.windowSize(), columns: this.geometry.visibleColumns() };
    const moved = reassignedByOverlap(card, view, nowIso());
    if (moved) this.putCard(moved);
  }

  /**
   * Copies every drawn card's on-screen rectangle into its freeform fields; cards scrolled out
   * of sight in their column are brought where they can be grabbed.
   */
  snapshotForFreeform(): void {
    const place = freeformPlacement(
      this.cards,
      (cardId) => this.geometry.cardRect(cardId),
      this.geometry.windowSize(),
    );
    // A change of layout, not of the board: an undo keeps the cards where they now stand.
    this.history.rewrite(place);
    this.replaceBoard(this.columnList.peek(), place(this.cards));
    this.scheduleSave();
  }

  /** Moves a freeform card so that at least 30 px of it stays on screen. */
  updateFreeformPosition(cardId: string, left: number, top: number): void {
    const card = this.records.get(cardId);
    if (!card) return;
    this.putCard(movedFreeform(card, left, top, this.geometry.windowSize(), nowIso()));
  }

  /** The view applies the minimum sizes; the store takes the size as given. */
  updateFreeformSize(cardId: string, width: number, height: number): void {
    const card = this.records.get(cardId);
    if (!card) return;
    this.putCard(resizedFreeform(card, width, height, this.geometry.windowSize(), nowIso()));
  }

  /** Raises the card above all others; stacking numbers are renumbered once they pass 1000. */
  bringToFront(cardId: string): void {
    const card = this.records.get(cardId);
    if (!card) return;
    const change = raised(this.cards, card);
    if ("card" in change) return this.putCard(change.card);
    this.commit(change);
  }

  /** Replaces the whole board with fresh records made from a template. */
  applyTemplate(
    templateColumns: readonly TemplateColumn[],
    templateCards: readonly TemplateCard[],
  ): void {
    const { columns, cards } = templateBoard(templateColumns, templateCards, stamp());
    this.replaceBoard(columns, cards);
    this.forgetHistory();
    this.scheduleSave();
  }

  // Undo and redo.

  /**
   * Every change until `endStep` is one step for undo (an editing session, a drag); a step under
   * way goes on.
   */
  beginStep(): void {
    this.history.begin(this.state.peek());
  }

  endStep(): void {
    this.history.end(this.state.peek());
    this.followHistory();
  }

  /** Puts the board back as it was before the latest step, and saves it like any edit. */
  undo(): void {
    this.endStep();
    const step = this.history.undo();
    if (!step) return;
    this.restore(step.before);
    this.announce(`Undone: ${step.what}`);
  }

  redo(): void {
    this.endStep();
    const step = this.history.redo();
    if (!step) return;
    this.restore(step.after);
    this.announce(`Redone: ${step.what}`);
  }

  private restore(board: Board): void {
    this.replaceBoard(board.columns, board.cards);
    this.scheduleSave();
    this.followHistory();
  }

  /** The board was replaced from outside: no step before it can be taken back. */
  private forgetHistory(): void {
    this.history.clear(this.state.peek());
    this.followHistory();
  }

  /** A notice with "Undo" for a delete; a new delete replaces it. */
  private offerUndo(step: HistoryStep | undefined): void {
    if (!step) return;
    this.withdrawUndo();
    this.offeredUndo = {
      step,
      timer: setTimeout(() => this.withdrawUndo(), DELETED_NOTICE_MS),
    };
    this.notices.show({
      key: DELETED_NOTICE,
      tone: "info",
      text: step.what,
      actions: [{ label: "Undo", primary: true, run: () => this.undoOffered(step) }],
    });
  }

  private undoOffered(step: HistoryStep): void {
    this.endStep();
    if (this.history.latest === step) this.undo();
  }

  /** The notice stands only while its delete is the step an undo takes back. */
  private followHistory(): void {
    if (this.offeredUndo && this.history.latest !== this.offeredUndo.step) this.withdrawUndo();
  }

  private withdrawUndo(): void {
    if (!this.offeredUndo) return;
    clearTimeout(this.offeredUndo.timer);
    this.offeredUndo = undefined;
    this.notices.dismiss(DELETED_NOTICE);
  }

  // Loading and saving.

  /** Loads the board once at start, after the settings. */
  async init(): Promise<void> {
    if (this.bridge.available) {
      this.host.value = await getHostname(this.bridge).then(
        (name) => (typeof name === "string" && name !== "" ? name : fallbackHostName),
        () => fallbackHostName,
      );
    }
    const { board, rewrite } = await this.targets.load();
    this.adopt(board);
    if (rewrite) this.scheduleSave();
  }

  /** Switches the board to a chosen data file; a file that cannot be read gets the current board. */
  async loadFromFile(path: string): Promise<void> {
    if (!this.bridge.available) return;
    const board = await this.targets.readDataFile(path);
    if (!board) return this.saveToCurrentPath();
    this.adopt(board);
  }

  /** Set while the board on screen could not be written; cleared by the next write that works. */
  get saveProblem(): ReadonlySignal<SaveProblem | null> {
    return this.saving.saveProblem;
  }

  /** A burst of changes is written once, 400 ms after the last one. */
  scheduleSave(): void {
    this.saving.scheduleSave();
  }

  /** Writes the board as it is now; never rejects. */
  saveBoard(): Promise<void> {
    return this.saving.saveBoard();
  }

  /** Writes at once, replacing any pending deferred write or retry. */
  saveToCurrentPath(): Promise<void> {
    return this.saving.saveToCurrentPath();
  }

  /** Writes a pending change now and waits for every write in flight (used at exit). */
  flushSave(): Promise<void> {
    return this.saving.flushSave();
  }

  /** Offers back a board kept at an earlier exit, in a notice with "Restore" and "Discard". */
  offerRecovery(): Promise<void> {
    return this.saving.offerRecovery();
  }

  /** Makes the kept board the board and saves it; once saved, the recovery file goes. */
  restoreRecovery(kept: KeptRecovery): Promise<void> {
    return this.saving.restoreRecovery(kept);
  }

  private adopt(board: Board | undefined): void {
    if (!board || board.columns.length === 0) {
      this.replaceBoard([], []);
      this.forgetHistory();
      return;
    }
    const { cards, changed } = migratePixelGeometry(board.cards, this.geometry.windowSize());
    this.replaceBoard(board.columns, cards);
    this.forgetHistory();
    if (changed) this.scheduleSave();
  }

  /** The new card and the request to open it for typing reach the views together. */
  private appendNewCard(card: Card): void {
    batch(() => {
      this.putCard(card);
      this.editRequest.value = card.id;
    });
  }

  private newCardFontSize(): FontSize {
    return this.settings.value.defaultFontSize;
  }

  /** Adds or replaces one card: only that card's views and, when it moved, its columns draw again. */
  private putCard(card: Card): void {
    const before = this.state.peek();
    this.records.put(card);
    this.recordChange(before);
    this.scheduleSave();
  }

  /** Returns the step for undo the change made, if it made one of its own. */
  private commit(changes: {
    columns?: Column[];
    cards?: readonly Card[];
  }): HistoryStep | undefined {
    const before = this.state.peek();
    this.replaceBoard(changes.columns ?? this.columnList.peek(), changes.cards);
    const step = this.recordChange(before);
    this.scheduleSave();
    return step;
  }

  private recordChange(before: Board): HistoryStep | undefined {
    const step = this.history.changed(before, this.state.peek());
    this.followHistory();
    return step;
  }

  private replaceBoard(columns: Column[], cards?: readonly Card[]): void {
    batch(() => {
      if (columns !== this.columnList.peek()) {
        this.columnList.value = columns;
        this.records.keepColumns(new Set(columns.map((column) => column.id)));
      }
      if (cards) this.records.replaceAll(cards);
    });
  }
}

/** The page's board. */
export const boardStore = new BoardStore();

/** Answers the host's "flush-save" with "app|flushed" once every pending write has finished. */
export function listenForFlush(
  bridge: HostBridge = hostBridge,
  store: BoardStore = boardStore,
): () => void {
  return onFlushSave(bridge, () => {
    // An older host without this answer still waits its short bound; nothing else to do then.
    void reportSaving(bridge).catch(() => undefined);
    void store
      .flushSave()
      .then(() => reportFlushed(bridge))
      .catch((error: unknown) =>
        logProblem(bridge, `The host was not told the board is saved: ${errorText(error)}`),
      );
  });
}
