// Shared ways into the two places records are kept: the host's store files and local storage.
import type { HostBridge } from "../bridge/hostBridge";
import type { KeyValueStore } from "../bridge/store";

/** The web view's local storage, or undefined where the page may not use it. */
export function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

/** The parsed JSON under `key`; undefined when absent or not JSON. */
export function readLocalJson(storage: Storage | undefined, key: string): unknown {
  const text = storage?.getItem(key);
  if (text == null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** Opens a store file on first use; a failed open is tried again at the next use. */
export function lazyStore(bridge: HostBridge, fileName: string): () => Promise<KeyValueStore> {
  let store: Promise<KeyValueStore> | undefined;
  return () => {
    if (!store) {
      // The store wrapper is its own module, loaded on first use.
      store = import("../bridge/store").then(({ openStore }) => openStore(bridge, fileName));
      store.catch(() => (store = undefined));
    }
    return store;
  };
}
