// Fakes shared by the model tests: window geometry, local storage, settings and host stores.
import { defaultSettings, type Settings } from "../../../ui/model/settings";
import type { Rect, ViewGeometry } from "../../../ui/model/boardStore";
import { createFakeHost, type FakeHost } from "../../support/fakeHost";

export { memoryStorage } from "../../support/memoryStorage";

export interface FakeGeometry extends ViewGeometry {
  width: number;
  height: number;
  columns: { columnId: string | undefined; rect: Rect }[];
  cards: Map<string, Rect>;
}

export function fakeGeometry(width = 1000, height = 500): FakeGeometry {
  const geometry: FakeGeometry = {
    width,
    height,
    columns: [],
    cards: new Map(),
    visibleColumns: () => geometry.columns,
    cardRect: (id) => geometry.cards.get(id),
    windowSize: () => ({ width: geometry.width, height: geometry.height }),
  };
  return geometry;
}

export const rect = (left: number, top: number, right: number, bottom: number): Rect => ({
  left,
  top,
  right,
  bottom,
});

export function settingsOf(changes: Partial<Settings> = {}): { value: Settings } {
  return { value: { ...defaultSettings, ...changes } };
}

export interface HostWithStores extends FakeHost {
  /** Saved store files by name: what "store|save" last wrote. */
  files: Map<string, Record<string, unknown>>;
  /** Data files by path. */
  dataFiles: Map<string, string>;
}

/** A fake host whose key-value stores and data files live in memory. */
export function hostWithStores(
  files: Record<string, Record<string, unknown>> = {},
): HostWithStores {
  const host = createFakeHost() as HostWithStores;
  host.files = new Map(Object.entries(files));
  host.dataFiles = new Map();
  const open = new Map<string, Record<string, unknown>>();
  const storeOf = (args: Record<string, unknown>) => {
    const name = args.path as string;
    if (!open.has(name)) open.set(name, structuredClone(host.files.get(name) ?? {}));
    return open.get(name)!;
  };
  host.handle("store|load", (args) => void storeOf(args));
  host.handle("store|get", (args) => {
    const store = storeOf(args);
    const key = args.key as string;
    return key in store
      ? { found: true, value: structuredClone(store[key]) }
      : { found: false, value: null };
  });
  host.handle("store|set", (args) => {
    storeOf(args)[args.key as string] = structuredClone(args.value);
  });
  host.handle("store|save", (args) => {
    host.files.set(args.path as string, structuredClone(storeOf(args)));
  });
  host.handle("cmd_keep_store_aside", (args) => {
    const name = args.path as string;
    const aside = `/d/${name}.corrupt-20260601T120000Z`;
    host.files.set(aside, host.files.get(name) ?? {});
    host.files.delete(name);
    open.set(name, {});
    return { keptAside: aside };
  });
  host.handle("log|log", () => null);
  host.handle("cmd_get_hostname", () => "My PC");
  host.handle("cmd_read_data_file", (args) => {
    const text = host.dataFiles.get(args.path as string);
    if (text === undefined) throw "No such file or directory (os error 2)";
    return text;
  });
  host.handle("cmd_write_data_file", (args) => {
    host.dataFiles.set(args.path as string, args.content as string);
  });
  // The host picks the copy's name; this stands in with one of the same shape.
  host.handle("cmd_keep_data_file_aside", (args) => {
    const path = args.path as string;
    const text = host.dataFiles.get(path);
    if (text === undefined) throw "No such file or directory (os error 2)";
    const copy = path.replace(/\.json$/u, ".corrupt-20260601T120000Z.json");
    host.dataFiles.set(copy, text);
    return copy;
  });
  return host;
}

/** The commands sent, leaving out log records. */
export const commands = (host: FakeHost) =>
  host.calls.map((call) => call.command).filter((command) => command !== "log|log");

/** The messages the page wrote to the log. */
export const logged = (host: FakeHost) =>
  host.calls.filter((call) => call.command === "log|log").map((call) => String(call.args.message));
