// The single owner of the board in the UI layer. Views read its signals and change the board
// only through these operations; every change ends in a deferred save.
import { batch, computed, signal, type ReadonlySignal } from "@preact/signals";
import { getHostname, onFlushSave, reportFlushed, reportSaving } from "../bridge/app";
import { errorText, hostBridge, type HostBridge } from "../bridge/hostBridge";
import { parseJson } from "../bridge/json";
import { LogLevel, logProblem } from "../bridge/log";
import {
  discardRecovery,
  readRecovery,
  writeRecovery,
  type KeptRecovery,
} from "../bridge/recovery";
import { announce } from "../interaction/sortableAnnouncer";
import { BoardHistory, type HistoryStep } from "./boardHistory";
import { CardRecords } from "./cardRecords";
import {
  fannedIntoWindow,
  overlapArea,
  pageGeometry,
  usableSize,
  type Rect,
  type ViewGeometry,
} from "./geometry";
import { newId, nowIso } from "./ids";
import { dismissible, noticeStore, type NoticeStore } from "./notices";
import { pageStorage } from "./storageAccess";
import {
  BoardTargets,
  loadedBoard,
  migrateNestedBoard,
  migratePixelGeometry,
  type OutsideChange,
} from "./persistence";
import { settingsStore, type Settings } from "./settings";
import { fallbackHostName } from "./taskDocument";
import type { TemplateCard, TemplateColumn } from "./templates";
import {
  defaultColorId,
  defaultFreeformHeight,
  defaultFreeformWidth,
  type Board,
  type Card,
  type Column,
} from "./types";

export type { ColumnRect, Rect, ViewGeometry, WindowSize } from "./geometry";

export const SAVE_DELAY_MS = 400;
/** A failing save is tried again after 1 s, 2 s, 4 s … and never more than 30 s apart. */
export const RETRY_FIRST_MS = 1000;
export const RETRY_MAX_MS = 30_000;

/** The wait before the next try after `failures` failed saves in a row. */
export function retryDelay(failures: number): number {
  return Math.min(RETRY_MAX_MS, RETRY_FIRST_MS * 2 ** Math.max(0, failures - 1));
}

/** Why the board on screen is not in its file. */
export interface SaveProblem {
  error: string;
  /** The file the board could not be written to. */
  file: string;
}

const UNSAVED_NOTICE = "unsaved";
const RECOVERY_NOTICE = "recovery";
const DELETED_NOTICE = "deleted";
/** How long the notice with "Undo" stands after a delete. */
export const DELETED_NOTICE_MS = 8000;
/** Pixels of a card that always stay on screen, and the cascade step of new cards. */
const EDGE_PX = 30;
const CASCADE_PX = 30;
const Z_RENUMBER_ABOVE = 1000;

/** The fields `updateCard` may change; the id stays. */
export type CardChanges = Partial<Omit<Card, "id">>;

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

const byOrder = <T extends { order: number }>(a: T, b: T) => a.order - b.order;
const highestZ = (cards: readonly Card[]) =>
  cards.reduce((highest, card) => Math.max(highest, card.freeformZ ?? 0), 0);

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
  private saveTimer: ReturnType<typeof setTimeout> | undefined;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly writes = new Set<Promise<void>>();
  /** The recovery file's writes and removals, one after another. */
  private recovery: Promise<void> = Promise.resolve();
  /** Number of the latest write started: only its outcome says whether the board is saved. */
  private latestWrite = 0;
  private failures = 0;
  private readonly problem = signal<SaveProblem | null>(null);
  /** The board last written to the recovery file by this run, while saves fail. */
  private kept: Board | undefined;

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
  }

  /** Set while the board on screen could not be written; cleared by the next write that works. */
  get saveProblem(): ReadonlySignal<SaveProblem | null> {
    return this.problem;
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
    const now = nowIso();
    const top = this.columns.reduce((highest, column) => Math.max(highest, column.order), -1);
    const column: Column = { id: newId(), title, order: top + 1, createdAt: now, updatedAt: now };
    this.commit({ columns: [...this.columns, column] });
  }

  removeColumn(columnId: string): void {
    this.offerUndo(
      this.commit({
        columns: this.columns.filter((column) => column.id !== columnId),
        cards: this.cards.filter((card) => card.columnId !== columnId),
      }),
    );
  }

  renameColumn(columnId: string, title: string): void {
    if (!this.columns.some((column) => column.id === columnId)) return;
    const now = nowIso();
    this.commit({
      columns: this.columns.map((column) =>
        column.id === columnId ? { ...column, title, updatedAt: now } : column,
      ),
    });
  }

  /** Each listed column's `order` becomes its position in the list. */
  reorderColumns(ordered: readonly Pick<Column, "id">[]): void {
    const now = nowIso();
    const positions = new Map<string, number>();
    ordered.forEach((column, position) => positions.set(column.id, position));
    this.commit({
      columns: this.columns.map((column) => {
        const position = positions.get(column.id);
        return position === undefined ? column : { ...column, order: position, updatedAt: now };
      }),
    });
  }

  /** Appends an empty card at the end of the column; a source card only places it in freeform. */
  addCard(columnId: string, colorId?: string, sourceCardId?: string): void {
    const now = nowIso();
    const siblings = this.cardsForColumn(columnId);
    const top = siblings.reduce((highest, card) => Math.max(highest, card.order), -1);
    const card: Card = {
      id: newId(),
      content: "",
      color: colorId ?? defaultColorId,
      columnId,
      order: top + 1,
      ...this.newCardFontSize(),
      createdAt: now,
      updatedAt: now,
    };
    if (this.settings.value.mode === "freeform") {
      const { width: W, height: H } = usableSize(this.geometry.windowSize());
      const found = sourceCardId === undefined ? undefined : this.records.get(sourceCardId);
      const source = found?.freeformX === undefined ? undefined : found;
      const z = highestZ(this.cards) + 1;
      if (source) {
        Object.assign(card, {
          freeformX: source.freeformX! + CASCADE_PX / W,
          freeformY: (source.freeformY ?? 0) + CASCADE_PX / H,
          freeformWidth: source.freeformWidth ?? defaultFreeformWidth,
          freeformHeight: source.freeformHeight ?? defaultFreeformHeight,
          freeformZ: z,
        });
      } else {
        const k = siblings.filter((sibling) => sibling.freeformX !== undefined).length;
        Object.assign(card, {
          freeformX: 0.05 + (k * CASCADE_PX) / W,
          freeformY: 0.1 + (k * CASCADE_PX) / H,
          freeformWidth: defaultFreeformWidth,
          freeformHeight: defaultFreeformHeight,
          freeformZ: z,
        });
      }
    }
    this.appendNewCard(card);
  }

  /** Creates a freeform card centred on a window point, in the column under it. */
  addFreeformCardAt(x: number, y: number): void {
    if (this.columns.length === 0) return;
    const { width: W, height: H } = usableSize(this.geometry.windowSize());
    const w = defaultFreeformWidth * W;
    const h = defaultFreeformHeight * H;
    const left = x - w / 2;
    const top = y - h / 2;
    const columnId = this.findOverlappingColumn(left, top, w, h) ?? this.columns[0].id;
    const now = nowIso();
    const card: Card = {
      id: newId(),
      content: "",
      color: defaultColorId,
      columnId,
      order: this.cardIdsOf(columnId).value.length,
      ...this.newCardFontSize(),
      freeformX: left / W,
      freeformY: top / H,
      freeformWidth: defaultFreeformWidth,
      freeformHeight: defaultFreeformHeight,
      freeformZ: highestZ(this.cards) + 1,
      createdAt: now,
      updatedAt: now,
    };
    this.appendNewCard(card);
  }

  updateCard(cardId: string, changes: CardChanges): void {
    const card = this.records.get(cardId);
    if (!card) return;
    this.putCard({ ...card, ...changes, id: cardId, updatedAt: nowIso() });
  }

  removeCard(cardId: string): void {
    this.offerUndo(this.commit({ cards: this.cards.filter((card) => card.id !== cardId) }));
  }

  /** Inserts a copy right after its source in the source's column. */
  duplicateCard(cardId: string): void {
    const source = this.records.get(cardId);
    if (!source) return;
    const now = nowIso();
    const copy: Card = {
      ...source,
      id: newId(),
      order: source.order + 0.5,
      createdAt: now,
      updatedAt: now,
    };
    this.commit({ cards: renumberColumnCards([...this.cards, copy], source.columnId) });
  }

  /** Makes the listed cards that column's cards in the listed order (the end of a kanban drag). */
  setColumnCards(columnId: string, cardIds: readonly string[]): void {
    const now = nowIso();
    const positions = new Map<string, number>();
    cardIds.forEach((id, position) => positions.set(id, position));
    this.commit({
      cards: this.cards.map((card) => {
        const position = positions.get(card.id);
        return position === undefined
          ? card
          : { ...card, columnId, order: position, updatedAt: now };
      }),
    });
  }

  /** The visible column the rectangle overlaps most; the earlier one on a tie. */
  findOverlappingColumn(left: number, top: number, width: number, height: number): string | null {
    return this.mostOverlapped({ left, top, right: left + width, bottom: top + height }, null);
  }

  /** Moves a freeform card into the column it overlaps most, keeping its order value. */
  reassignCardByOverlap(cardId: string): void {
    const card = this.records.get(cardId);
    if (!card || card.freeformX === undefined || card.freeformY === undefined) return;
    const { width: W, height: H } = usableSize(this.geometry.windowSize());
    const left = card.freeformX * W;
    const top = card.freeformY * H;
    const rect = {
      left,
      top,
      right: left + (card.freeformWidth ?? defaultFreeformWidth) * W,
      bottom: top + (card.freeformHeight ?? defaultFreeformHeight) * H,
    };
    const columnId = this.mostOverlapped(rect, card.columnId);
    if (columnId === null || columnId === card.columnId) return;
    this.putCard({ ...card, columnId, updatedAt: nowIso() });
  }

  /**
   * Copies every drawn card's on-screen rectangle into its freeform fields; cards scrolled out
   * of sight in their column are brought where they can be grabbed.
   */
  snapshotForFreeform(): void {
    const size = usableSize(this.geometry.windowSize());
    const { width: W, height: H } = size;
    const byColumn = new Map<string, { id: string; rect: Rect }[]>();
    for (const card of this.cards) {
      const rect = this.geometry.cardRect(card.id);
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
    const place = (cards: readonly Card[]) =>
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
    // A change of layout, not of the board: an undo keeps the cards where they now stand.
    this.history.rewrite(place);
    this.replaceBoard(this.columnList.peek(), place(this.cards));
    this.scheduleSave();
  }

  /** Moves a freeform card so that at least 30 px of it stays on screen. */
  updateFreeformPosition(cardId: string, left: number, top: number): void {
    const card = this.records.get(cardId);
    if (!card) return;
    const { width: W, height: H } = usableSize(this.geometry.windowSize());
    const w = (card.freeformWidth ?? defaultFreeformWidth) * W;
    const x = Math.max(EDGE_PX - w, Math.min(W - EDGE_PX, left));
    const y = Math.max(0, Math.min(H - EDGE_PX, top));
    this.putCard({ ...card, freeformX: x / W, freeformY: y / H, updatedAt: nowIso() });
  }

  /** The view applies the minimum sizes; the store takes the size as given. */
  updateFreeformSize(cardId: string, width: number, height: number): void {
    const card = this.records.get(cardId);
    if (!card) return;
    const { width: W, height: H } = usableSize(this.geometry.windowSize());
    this.putCard({
      ...card,
      freeformWidth: width / W,
      freeformHeight: height / H,
      updatedAt: nowIso(),
    });
  }

  /** Raises the card above all others; stacking numbers are renumbered once they pass 1000. */
  bringToFront(cardId: string): void {
    const card = this.records.get(cardId);
    if (!card) return;
    const z = highestZ(this.cards);
    const raised = { ...card, freeformZ: z + 1 };
    if (z <= Z_RENUMBER_ABOVE) return this.putCard(raised);
    this.commit({
      cards: normalizeZOrder(this.cards.map((other) => (other.id === cardId ? raised : other))),
    });
  }

  /** Replaces the whole board with fresh records made from a template. */
  applyTemplate(
    templateColumns: readonly TemplateColumn[],
    templateCards: readonly TemplateCard[],
  ): void {
    const now = nowIso();
    const columns: Column[] = templateColumns.map((column, order) => ({
      id: newId(),
      title: column.title,
      order,
      createdAt: now,
      updatedAt: now,
    }));
    const cards: Card[] = templateCards.map((card, order) => ({
      id: newId(),
      content: card.content,
      color: card.color ?? defaultColorId,
      columnId: columns[card.columnIndex]?.id ?? columns[0]?.id ?? "",
      order,
      createdAt: now,
      updatedAt: now,
    }));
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

  /**
   * (Re)starts the 400 ms timer; a burst of changes is written once, after the last one. A change
   * also stands in for a pending retry: it writes sooner.
   */
  scheduleSave(): void {
    this.cancelTimers();
    this.saveTimer = setTimeout(() => {
      this.saveTimer = undefined;
      void this.saveBoard();
    }, SAVE_DELAY_MS);
  }

  /**
   * Writes the board as it is now to the current target. Never rejects: a failed write keeps the
   * board in memory as unsaved, says so in a notice that stays until a write works, and is tried
   * again with a growing wait.
   */
  saveBoard(): Promise<void> {
    const id = ++this.latestWrite;
    const file = this.targets.describe();
    const board = this.state.peek();
    const write = this.targets
      .write(board, this.host.value)
      .then(
        (change) => {
          this.writeEnded(id, null);
          if (change && id === this.latestWrite) return this.takeOutsideVersion(board, change);
        },
        (error: unknown) => this.writeEnded(id, { error: errorText(error), file }),
      )
      .finally(() => this.writes.delete(write));
    this.writes.add(write);
    return write;
  }

  /** Writes at once, replacing any pending deferred write or retry. */
  saveToCurrentPath(): Promise<void> {
    this.cancelTimers();
    return this.saveBoard();
  }

  /**
   * Writes a pending change now and waits for every write in flight (used at exit). A board that
   * still cannot be written is in the recovery file by then, to be offered at the next start.
   */
  async flushSave(): Promise<void> {
    if (this.saveTimer !== undefined || this.retryTimer !== undefined) {
      void this.saveToCurrentPath();
    }
    await Promise.all([...this.writes]);
    await this.recovery;
  }

  /** Offers back a board kept at an earlier exit, in a notice with "Restore" and "Discard". */
  async offerRecovery(): Promise<void> {
    if (!this.bridge.available) return;
    let kept: KeptRecovery | null;
    try {
      kept = await readRecovery(this.bridge);
    } catch (error) {
      logProblem(this.bridge, `The recovery file could not be read: ${errorText(error)}`);
      return;
    }
    if (!kept) return;
    const found = kept;
    this.notices.show({
      key: RECOVERY_NOTICE,
      tone: "info",
      text: `Changes that could not be saved last time were kept in ${found.path}. Restore them in place of this board?`,
      actions: [
        { label: "Restore", primary: true, run: () => void this.restoreRecovery(found) },
        { label: "Discard", run: () => void this.discardKept() },
      ],
    });
  }

  /** Makes the kept board the board and saves it; once saved, the recovery file goes. */
  async restoreRecovery(kept: KeptRecovery): Promise<void> {
    let board;
    let cause = "no board in it";
    try {
      board = loadedBoard(migrateNestedBoard(parseJson(kept.contents)));
    } catch (error) {
      cause = errorText(error);
    }
    if (!board) {
      const text = `The changes kept in ${kept.path} cannot be read as a board; the file stays as it is.`;
      logProblem(this.bridge, `${text} (${cause})`);
      this.notices.show({ key: RECOVERY_NOTICE, tone: "error", text, actions: [] });
      return;
    }
    this.notices.dismiss(RECOVERY_NOTICE);
    this.adopt(board);
    await this.saveToCurrentPath();
    if (this.problem.value === null) await this.discardKept();
  }

  /**
   * Another program changed the data file (a sync tool, say): its version stayed there and
   * `written` went beside it. That version is loaded and the user is told where both are. An
   * edit made since `written` is written first, so it is kept the same way before anything
   * replaces it on screen.
   */
  private async takeOutsideVersion(written: Board, change: OutsideChange): Promise<void> {
    const edited = () => this.state.peek() !== written || this.saveTimer !== undefined;
    if (edited()) return void this.saveToCurrentPath();
    const theirs = await this.targets.readDataFile(change.path, { setAsideUnreadable: true });
    if (edited()) return void this.saveToCurrentPath();
    const text = `${change.path} was changed by another program, so Kestro loaded that version. Your version was kept as ${change.keptOurs}.`;
    logProblem(this.bridge, text);
    this.notices.show(
      dismissible(this.notices, { key: `conflict:${change.path}`, text, tone: "info" }),
    );
    if (theirs) this.adopt(theirs);
  }

  private writeEnded(id: number, problem: SaveProblem | null): void {
    // An earlier write ending late says nothing about the board now on screen.
    if (id !== this.latestWrite) return;
    const before = this.problem.value;
    this.problem.value = problem;
    if (!problem) {
      this.failures = 0;
      this.notices.dismiss(UNSAVED_NOTICE);
      // What the recovery file held is in its own file now; offered later, it would undo edits.
      if (this.kept) {
        this.kept = undefined;
        this.recovery = this.recovery.then(() => this.removeRecoveryFile());
      }
      return;
    }
    this.failures++;
    // The board is only in memory now: a kill must not take it along.
    this.keepForRecovery(problem);
    if (before?.error !== problem.error || before.file !== problem.file) {
      logProblem(this.bridge, `The board could not be saved to ${problem.file}: ${problem.error}`);
    }
    this.notices.show({
      key: UNSAVED_NOTICE,
      tone: "error",
      text: `Changes not saved to ${problem.file}: ${problem.error}. Kestro keeps them and tries again.`,
    });
    // A pending change writes soon anyway.
    if (this.saveTimer !== undefined) return;
    clearTimeout(this.retryTimer);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = undefined;
      void this.saveBoard();
    }, retryDelay(this.failures));
  }

  /** Writes the board on screen to the recovery file, after any such write still going on. */
  private keepForRecovery(problem: SaveProblem): void {
    if (!this.bridge.available) return;
    this.recovery = this.recovery.then(async () => {
      const board = this.state.peek();
      if (board === this.kept) return;
      try {
        const path = await writeRecovery(this.bridge, JSON.stringify(board));
        if (this.kept === undefined) {
          logProblem(this.bridge, `The unsaved board is kept in ${path} until it can be saved`);
        }
        this.kept = board;
      } catch (error) {
        logProblem(
          this.bridge,
          `The board, unsaved (${problem.error}), could not be kept for recovery either: ${errorText(error)}`,
          LogLevel.error,
        );
      }
    });
  }

  private async discardKept(): Promise<void> {
    this.notices.dismiss(RECOVERY_NOTICE);
    await this.removeRecoveryFile();
  }

  private removeRecoveryFile(): Promise<void> {
    return discardRecovery(this.bridge).catch((error: unknown) =>
      logProblem(this.bridge, `The recovery file could not be removed: ${errorText(error)}`),
    );
  }

  private cancelTimers(): void {
    clearTimeout(this.saveTimer);
    clearTimeout(this.retryTimer);
    this.saveTimer = undefined;
    this.retryTimer = undefined;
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

  private newCardFontSize(): Pick<Card, "fontSize"> {
    const size = this.settings.value.defaultFontSize;
    return size === "normal" ? {} : { fontSize: size };
  }

  private mostOverlapped(rect: Rect, initial: string | null): string | null {
    let best = initial;
    let bestArea = 0;
    for (const { columnId, rect: columnRect } of this.geometry.visibleColumns()) {
      if (!columnId) continue;
      const area = overlapArea(rect, columnRect);
      if (area > bestArea) {
        best = columnId;
        bestArea = area;
      }
    }
    return best;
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
