// Key-value store files in the program's data folder ("settings.json", "board.json").
import type { HostBridge } from "./hostBridge";
import { call, command, operation } from "./protocol";

export interface KeyValueStore {
  /** The stored value, or undefined when the key is not there. */
  get<T = unknown>(key: string): Promise<T | undefined>;
  /** Holds the value until the next save. */
  set(key: string, value: unknown): Promise<void>;
  /** Writes every value set so far to the store's file. */
  save(): Promise<void>;
  /**
   * Moves the file aside, for content that is JSON but not what the store should hold, and
   * empties the store; the report says where it went, or that it stays and is never saved over.
   */
  keepAside(): Promise<void>;
}

/** What the host found when it opened a store file that was not plain JSON it could use. */
export type StoreLoadReport =
  | { kind: "keptAside"; keptAside: string }
  | { kind: "unreadable"; path: string; error: string };

/** The `store|load` reply as a report; null when the file loaded or was missing. */
export function storeLoadReport(reply: unknown): StoreLoadReport | null {
  if (typeof reply !== "object" || reply === null) return null;
  const { keptAside, unreadable, error } = reply as Record<string, unknown>;
  if (typeof keptAside === "string") return { kind: "keptAside", keptAside };
  if (typeof unreadable === "string") {
    return { kind: "unreadable", path: unreadable, error: typeof error === "string" ? error : "" };
  }
  return null;
}

interface GetReply {
  found: boolean;
  value: unknown;
}

/**
 * Opens (loading it on first use) the store kept in `fileName`. A missing file is an empty store;
 * a damaged or unreadable one is an empty store too, and `onReport` hears about it.
 */
export async function openStore(
  bridge: HostBridge,
  fileName: string,
  onReport: (report: StoreLoadReport) => void = () => {},
): Promise<KeyValueStore> {
  const report = storeLoadReport(await call(bridge, operation.storeLoad, { path: fileName }));
  if (report) onReport(report);
  return {
    async get<T>(key: string) {
      const reply = (await call(bridge, operation.storeGet, { path: fileName, key })) as GetReply;
      return reply.found ? (reply.value as T) : undefined;
    },
    async set(key, value) {
      await call(bridge, operation.storeSet, { path: fileName, key, value });
    },
    async save() {
      await call(bridge, operation.storeSave, { path: fileName });
    },
    async keepAside() {
      const kept = storeLoadReport(await call(bridge, command.keepStoreAside, { path: fileName }));
      if (kept) onReport(kept);
    },
  };
}
