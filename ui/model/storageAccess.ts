// Shared ways into the two places records are kept: the host's store files and local storage.
import { errorText, type HostBridge } from "../bridge/hostBridge";
import { parseJson } from "../bridge/json";
import { logProblem } from "../bridge/log";
import type { KeyValueStore, StoreLoadReport } from "../bridge/store";
import { dismissible, type NoticeStore } from "./notices";

/** The web view's local storage, or undefined where the page may not use it. */
export function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

/**
 * The parsed JSON under `key`; undefined when absent, not JSON or nested too deep. A record that
 * cannot be read is logged: the next write replaces it.
 */
export function readLocalJson(
  bridge: HostBridge,
  storage: Storage | undefined,
  key: string,
): unknown {
  const text = storage?.getItem(key);
  if (text == null) return undefined;
  try {
    return parseJson(text);
  } catch (error) {
    logProblem(bridge, `The local record "${key}" cannot be read: ${errorText(error)}`);
    return undefined;
  }
}

/**
 * Opens a store file on first use; a failed open is tried again at the next use. A file the host
 * set aside or could not read is logged and named in a notice, so the user can find the old data.
 */
export function lazyStore(
  bridge: HostBridge,
  fileName: string,
  notices: NoticeStore,
): () => Promise<KeyValueStore> {
  const report = (found: StoreLoadReport) => {
    const text =
      found.kind === "keptAside"
        ? `${fileName} could not be read, so Kestro started without it. The old file was kept as ${found.keptAside}.`
        : `Kestro cannot read ${found.path} (${found.error}), so it started without it and will not write over that file.`;
    logProblem(bridge, text);
    notices.show(dismissible(notices, { key: `store:${fileName}`, text, tone: "error" }));
  };
  let store: Promise<KeyValueStore> | undefined;
  return () => {
    if (!store) {
      // The store wrapper is its own module, loaded on first use.
      store = import("../bridge/store").then(({ openStore }) =>
        openStore(bridge, fileName, report),
      );
      store.catch(() => (store = undefined));
    }
    return store;
  };
}
