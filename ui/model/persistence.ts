// Where the board lives between runs, and the older stored forms it is converted from.
import { errorText, type HostBridge } from "../bridge/hostBridge";
import { keepDataFileAside, readDataFile, writeDataFile } from "../bridge/dataFile";
import { parseJson } from "../bridge/json";
import { logProblem } from "../bridge/log";
import { usableSize, type WindowSize } from "./geometry";
import { newId, nowIso } from "./ids";
import { dismissible, type NoticeStore } from "./notices";
import { lazyStore, readLocalJson } from "./storageAccess";
import { buildTaskDocument, parseTaskDocument, serializeTaskDocument } from "./taskDocument";
import { defaultColorId, type Board, type Card, type Column } from "./types";

export const BOARD_FILE = "board.json";
export const BOARD_KEY = "board";
export const BOARD_LOCAL_KEY = "kestro-board";

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const textOrEmpty = (value: unknown): string => (typeof value === "string" ? value : "");
/** Ids are opaque texts; a number is taken as its text. Undefined when there is no usable id. */
const idText = (value: unknown): string | undefined =>
  typeof value === "string" && value !== ""
    ? value
    : typeof value === "number" && Number.isFinite(value)
      ? String(value)
      : undefined;

/**
 * Converts a board whose columns hold their own cards; any other value is returned as it is.
 * A record without an id gets a new one: records sharing the empty id would be edited and
 * removed together.
 */
export function migrateNestedBoard(value: unknown): unknown {
  if (!isObject(value) || !Array.isArray(value.columns)) return value;
  const nested = value.columns;
  if (!isObject(nested[0]) || !("cards" in nested[0])) return value;
  const now = nowIso();
  const columns: Column[] = [];
  const cards: Card[] = [];
  nested.forEach((entry, i) => {
    const column = isObject(entry) ? entry : {};
    const columnId = textOrEmpty(column.id) || newId();
    columns.push({
      id: columnId,
      title: textOrEmpty(column.title),
      order: i,
      createdAt: now,
      updatedAt: now,
    });
    (Array.isArray(column.cards) ? column.cards : []).forEach((item, j) => {
      const card = isObject(item) ? item : {};
      let content = textOrEmpty(card.content);
      if (content === "" && typeof card.title === "string") {
        const description = textOrEmpty(card.description);
        content = description ? `${card.title}\n${description}` : card.title;
      }
      cards.push({
        id: textOrEmpty(card.id) || newId(),
        content,
        color: textOrEmpty(card.color) || defaultColorId,
        columnId,
        order: j,
        createdAt: now,
        updatedAt: now,
      });
    });
  });
  return { columns, cards };
}

/** Cards whose `freeformX` is above 2 were stored in pixels; they become window fractions. */
export function migratePixelGeometry(
  cards: readonly Card[],
  window: WindowSize,
): { cards: Card[]; changed: boolean } {
  const { width, height } = usableSize(window);
  let changed = false;
  const migrated = cards.map((card) => {
    if (card.freeformX === undefined || !(card.freeformX > 2)) return card;
    changed = true;
    return {
      ...card,
      freeformX: card.freeformX / width,
      freeformY: (card.freeformY ?? 0) / height,
      freeformWidth: (card.freeformWidth ?? 240) / width,
      freeformHeight: (card.freeformHeight ?? 120) / height,
    };
  });
  return { cards: migrated, changed };
}

/** The column that takes cards whose own column is gone. */
export const RECOVERED_COLUMN_TITLE = "Recovered";

/** Whether a stored value has the board's shape: a `columns` list, and a `cards` list if any. */
export function isBoardShaped(value: unknown): boolean {
  return (
    isObject(value) &&
    Array.isArray(value.columns) &&
    (value.cards === undefined || Array.isArray(value.cards))
  );
}

/**
 * The board records a loaded value holds, or undefined when it holds neither a `columns` nor a
 * `cards` list. Entries that are not records are dropped, so no view meets a value it cannot draw;
 * a card without text gets an empty one, so the data file can always be written; and a record
 * without an id gets a new one, as records sharing no id would be edited and removed together.
 * So does a card whose id an earlier card has: cards are kept by id, and the second would replace
 * the first. Cards whose column is not there go to a column "Recovered" rather than out of sight.
 */
export function loadedBoard(value: unknown): Board | undefined {
  if (!isObject(value)) return undefined;
  if (!Array.isArray(value.columns) && !Array.isArray(value.cards)) return undefined;
  const columns = (Array.isArray(value.columns) ? value.columns : [])
    .filter(isObject)
    .map((column) => ({ ...column, id: idText(column.id) ?? newId() })) as unknown as Column[];
  const cardIds = new Set<string>();
  const uniqueCardId = (value: unknown) => {
    const given = idText(value);
    const id = given === undefined || cardIds.has(given) ? newId() : given;
    cardIds.add(id);
    return id;
  };
  const cards = (Array.isArray(value.cards) ? value.cards.filter(isObject) : []).map((card) => ({
    ...card,
    id: uniqueCardId(card.id),
    columnId: idText(card.columnId) ?? card.columnId,
    content: textOrEmpty(card.content),
  })) as unknown as Card[];
  return withOrphansRecovered({ columns, cards });
}

function withOrphansRecovered(board: Board): Board {
  const known = new Set(board.columns.map((column) => column.id));
  if (board.cards.every((card) => known.has(card.columnId))) return board;
  const now = nowIso();
  const orders = board.columns.map((column) => (Number.isFinite(column.order) ? column.order : 0));
  const recovered: Column = {
    id: newId(),
    title: RECOVERED_COLUMN_TITLE,
    order: Math.max(-1, ...orders) + 1,
    createdAt: now,
    updatedAt: now,
  };
  return {
    columns: [...board.columns, recovered],
    cards: board.cards.map((card) =>
      known.has(card.columnId) ? card : { ...card, columnId: recovered.id },
    ),
  };
}

/** A data file another program changed, which kept its version; the board went to `keptOurs`. */
export interface OutsideChange {
  path: string;
  keptOurs: string;
}

/** A loaded board, and whether it must be written soon because its stored form was replaced. */
export interface LoadedBoard {
  board: Board | undefined;
  rewrite: boolean;
}

/** The three places the board can live; the target is chosen anew at every load and write. */
export class BoardTargets {
  private readonly openBoardFile: ReturnType<typeof lazyStore>;

  constructor(
    private readonly bridge: HostBridge,
    private readonly storage: Storage | undefined,
    private readonly dataFilePath: () => string,
    private readonly notices: NoticeStore,
  ) {
    this.openBoardFile = lazyStore(bridge, BOARD_FILE, notices);
  }

  /** The file the next write goes to, as the user would look for it. */
  describe(): string {
    if (!this.bridge.available) return "the browser's local storage";
    return this.dataFilePath() || BOARD_FILE;
  }

  /** The stored board; undefined when there is none or it cannot be read. */
  async load(): Promise<LoadedBoard> {
    if (!this.bridge.available) {
      const kept = readLocalJson(this.bridge, this.storage, BOARD_LOCAL_KEY);
      return { board: loadedBoard(migrateNestedBoard(kept)), rewrite: false };
    }
    const path = this.dataFilePath();
    if (path) {
      return { board: await this.readDataFile(path, { setAsideUnreadable: true }), rewrite: false };
    }
    try {
      const store = await this.openBoardFile();
      const stored = migrateNestedBoard(await store.get(BOARD_KEY));
      const board = loadedBoard(stored);
      if (stored === undefined || isBoardShaped(stored)) return { board, rewrite: false };
      // The first save would replace what is no board; the file goes aside first, and what
      // could be taken from it is written to a new one.
      await store.keepAside();
      if (board) {
        this.notices.show(
          dismissible(this.notices, {
            key: "recovered",
            tone: "info",
            text: `The cards found in ${BOARD_FILE} are in the column "${RECOVERED_COLUMN_TITLE}".`,
          }),
        );
      }
      return { board, rewrite: board !== undefined };
    } catch (error) {
      logProblem(
        this.bridge,
        `The board could not be read from ${BOARD_FILE}: ${errorText(error)}`,
      );
      return { board: undefined, rewrite: false };
    }
  }

  /** Reads a data file as a board; undefined when it cannot be read or is not JSON. */
  async readDataFile(
    path: string,
    { setAsideUnreadable = false } = {},
  ): Promise<Board | undefined> {
    let text: string;
    try {
      text = await readDataFile(this.bridge, path);
    } catch (error) {
      logProblem(this.bridge, `The data file ${path} could not be read: ${errorText(error)}`);
      return undefined;
    }
    try {
      return loadedBoard(parseTaskDocument(parseJson(text)));
    } catch (error) {
      logProblem(this.bridge, `The data file ${path} is not a board: ${errorText(error)}`);
      // The next write replaces this file; keep its bytes beside it first.
      if (setAsideUnreadable) await this.setAside(path);
      return undefined;
    }
  }

  /**
   * Writes the whole board to the current target. Rejects with the target's error text. Resolves
   * with the data file another program changed meanwhile, which kept that version, and where the
   * board went instead; otherwise with null.
   */
  async write(board: Board, hostName: string): Promise<OutsideChange | null> {
    if (!this.bridge.available) {
      this.storage?.setItem(BOARD_LOCAL_KEY, JSON.stringify(board));
      return null;
    }
    const path = this.dataFilePath();
    if (path) {
      const document = buildTaskDocument(board.columns, board.cards, hostName);
      const keptOurs = await writeDataFile(this.bridge, path, serializeTaskDocument(document));
      return keptOurs === null ? null : { path, keptOurs };
    }
    const store = await this.openBoardFile();
    await store.set(BOARD_KEY, board);
    await store.save();
    return null;
  }

  private async setAside(path: string): Promise<void> {
    try {
      const asidePath = await keepDataFileAside(this.bridge, path);
      const kept = `${path} could not be read as a board, so Kestro started without it. Its content was kept as ${asidePath}.`;
      logProblem(this.bridge, kept);
      this.notices.show(
        dismissible(this.notices, { key: `data:${path}`, text: kept, tone: "error" }),
      );
    } catch (error) {
      // The file keeps its bytes until the next write; the log says where they could not go.
      logProblem(this.bridge, `${path} could not be kept aside: ${errorText(error)}`);
    }
  }
}
