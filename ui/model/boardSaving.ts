// When and how the board reaches its file: a deferred write after each burst of edits, retries
// while writes fail, the notices that say so, the recovery file, and a version another program
// wrote meanwhile.
import { signal, type ReadonlySignal } from "@preact/signals";
import { errorText, type HostBridge } from "../bridge/hostBridge";
import { parseJson } from "../bridge/json";
import { LogLevel, logProblem } from "../bridge/log";
import {
  discardRecovery,
  readRecovery,
  writeRecovery,
  type KeptRecovery,
} from "../bridge/recovery";
import { dismissible, type NoticeStore } from "./notices";
import {
  loadedBoard,
  migrateNestedBoard,
  type BoardTargets,
  type OutsideChange,
} from "./persistence";
import type { Board } from "./types";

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

/** What the saving schedule needs of the store that holds the board. */
export interface SavedBoard {
  bridge: HostBridge;
  targets: BoardTargets;
  notices: NoticeStore;
  /** The board on screen now. */
  current: () => Board;
  /** The computer's name, written into the data file. */
  hostName: () => string;
  /** Makes a board read from a file the board on screen. */
  adopt: (board: Board) => void;
}

export class BoardSaving {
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

  constructor(private readonly board: SavedBoard) {}

  /** Set while the board on screen could not be written; cleared by the next write that works. */
  get saveProblem(): ReadonlySignal<SaveProblem | null> {
    return this.problem;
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
    const { targets } = this.board;
    const file = targets.describe();
    const board = this.board.current();
    const write = targets
      .write(board, this.board.hostName())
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
    const { bridge, notices } = this.board;
    if (!bridge.available) return;
    let kept: KeptRecovery | null;
    try {
      kept = await readRecovery(bridge);
    } catch (error) {
      logProblem(bridge, `The recovery file could not be read: ${errorText(error)}`);
      return;
    }
    if (!kept) return;
    const found = kept;
    notices.show({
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
      logProblem(this.board.bridge, `${text} (${cause})`);
      this.board.notices.show({ key: RECOVERY_NOTICE, tone: "error", text, actions: [] });
      return;
    }
    this.board.notices.dismiss(RECOVERY_NOTICE);
    this.board.adopt(board);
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
    const { bridge, notices } = this.board;
    const edited = () => this.board.current() !== written || this.saveTimer !== undefined;
    if (edited()) return void this.saveToCurrentPath();
    const theirs = await this.board.targets.readDataFile(change.path, { setAsideUnreadable: true });
    if (edited()) return void this.saveToCurrentPath();
    const text = `${change.path} was changed by another program, so Kestro loaded that version. Your version was kept as ${change.keptOurs}.`;
    logProblem(bridge, text);
    notices.show(dismissible(notices, { key: `conflict:${change.path}`, text, tone: "info" }));
    if (theirs) this.board.adopt(theirs);
  }

  private writeEnded(id: number, problem: SaveProblem | null): void {
    // An earlier write ending late says nothing about the board now on screen.
    if (id !== this.latestWrite) return;
    const { bridge, notices } = this.board;
    const before = this.problem.value;
    this.problem.value = problem;
    if (!problem) {
      this.failures = 0;
      notices.dismiss(UNSAVED_NOTICE);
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
      logProblem(bridge, `The board could not be saved to ${problem.file}: ${problem.error}`);
    }
    notices.show({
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
    const { bridge } = this.board;
    if (!bridge.available) return;
    this.recovery = this.recovery.then(async () => {
      const board = this.board.current();
      if (board === this.kept) return;
      try {
        const path = await writeRecovery(bridge, JSON.stringify(board));
        if (this.kept === undefined) {
          logProblem(bridge, `The unsaved board is kept in ${path} until it can be saved`);
        }
        this.kept = board;
      } catch (error) {
        logProblem(
          bridge,
          `The board, unsaved (${problem.error}), could not be kept for recovery either: ${errorText(error)}`,
          LogLevel.error,
        );
      }
    });
  }

  private async discardKept(): Promise<void> {
    this.board.notices.dismiss(RECOVERY_NOTICE);
    await this.removeRecoveryFile();
  }

  private removeRecoveryFile(): Promise<void> {
    const { bridge } = this.board;
    return discardRecovery(bridge).catch((error: unknown) =>
      logProblem(bridge, `The recovery file could not be removed: ${errorText(error)}`),
    );
  }

  private cancelTimers(): void {
    clearTimeout(this.saveTimer);
    clearTimeout(this.retryTimer);
    this.saveTimer = undefined;
    this.retryTimer = undefined;
  }
}
