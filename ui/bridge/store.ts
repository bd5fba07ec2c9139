// Key-value store files in the program's data folder ("settings.json", "board.json").
import type { HostBridge } from "./hostBridge";

export interface KeyValueStore {
  /** The stored value, or undefined when the key is not there. */
  get<T = unknown>(key: string): Promise<T | undefined>;
  /** Holds the value until the next save. */
  set(key: string, value: unknown): Promise<void>;
  /** Writes every value set so far to the store's file. */
  save(): Promise<void>;
}

interface GetReply {
  found: boolean;
  value: unknown;
}

/** Opens (loading it on first use) the store kept in `fileName`. A missing file is an empty store. */
export async function openStore(bridge: HostBridge, fileName: string): Promise<KeyValueStore> {
  await bridge.invoke("store|load", { path: fileName });
  return {
    async get<T>(key: string) {
      const reply = await bridge.invoke<GetReply>("store|get", { path: fileName, key });
      return reply.found ? (reply.value as T) : undefined;
    },
    async set(key, value) {
      await bridge.invoke("store|set", { path: fileName, key, value });
    },
    async save() {
      await bridge.invoke("store|save", { path: fileName });
    },
  };
}
