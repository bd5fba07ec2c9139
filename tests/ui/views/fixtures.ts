// Stores and hosts for the view tests: every test gets its own, nothing touches the page's.
import { render } from "@testing-library/preact";
import { h } from "preact";
import { createHostBridge, type HostBridge } from "../../../ui/bridge/hostBridge";
import { BoardStore } from "../../../ui/model/boardStore";
import { NoticeStore } from "../../../ui/model/notices";
import { SettingsStore, type Settings } from "../../../ui/model/settings";
import type { TemplateCard } from "../../../ui/model/templates";
import type { Board } from "../../../ui/model/types";
import { card, column } from "../../support/boardItems";
import { createFakeHost, type FakeHost } from "../../support/fakeHost";
import { OverlayRoot } from "../../../ui/views/OverlayRoot";
import { memoryStorage } from "../../support/memoryStorage";

export { card, column } from "../../support/boardItems";

export const noHost = (): HostBridge => createHostBridge(undefined);

export function makeStores(bridge: HostBridge = noHost()) {
  const storage = memoryStorage();
  const notices = new NoticeStore();
  const settings = new SettingsStore(bridge, storage, notices);
  const board = new BoardStore({ bridge, storage, settings, notices });
  return { settings, board, storage, notices };
}

/** The whole overlay, without a host, on a board (and settings) already in the page's storage. */
export function renderStoredOverlay(board: Board, settings: Partial<Settings> = {}) {
  const stores = makeStores(noHost());
  stores.storage.setItem("kestro-settings", JSON.stringify(settings));
  stores.storage.setItem("kestro-board", JSON.stringify(board));
  const view = render(
    h(OverlayRoot, {
      bridge: noHost(),
      board: stores.board,
      settings: stores.settings,
      notices: stores.notices,
    }),
  );
  return { ...stores, container: view.container };
}

/** Fills the board without an edit request, so no card opens its editor. */
export function seed(board: BoardStore, titles: string[], cards: TemplateCard[] = []): void {
  board.applyTemplate(
    titles.map((title) => ({ title })),
    cards,
  );
}

/**
 * A host whose key-value store files live in memory, holding `stored` at start. It answers the
 * window commands and the host name.
 */
export function fakeHostWith(
  stored: { settings?: Partial<Settings>; board?: Board } = {},
): FakeHost {
  const host = createFakeHost();
  const files = new Map<string, Map<string, unknown>>([
    ["settings.json", new Map(stored.settings ? [["settings", stored.settings]] : [])],
    ["board.json", new Map(stored.board ? [["board", stored.board]] : [])],
  ]);
  const file = (args: Record<string, unknown>) => {
    const path = String(args.path);
    if (!files.has(path)) files.set(path, new Map());
    return files.get(path)!;
  };
  host.handle("store|load", () => null);
  host.handle("store|get", (args) => {
    const values = file(args);
    const key = String(args.key);
    return { found: values.has(key), value: values.get(key) ?? null };
  });
  host.handle("store|set", (args) => void file(args).set(String(args.key), args.value));
  host.handle("store|save", () => null);
  host.handle("autostart|enable", () => null);
  host.handle("cmd_get_hostname", () => "testbox");
  host.handle("cmd_show_window", () => null);
  host.handle("cmd_hide_window", () => null);
  host.handle("cmd_read_recovery", () => null);
  host.handle("log|log", () => null);
  return host;
}

/** A stored board with one column and one card. */
export function storedBoard(): Board {
  return {
    columns: [{ ...column("c1", 0), title: "Todo" }],
    cards: [card("k1", "c1", 0, { content: "Write tests" })],
  };
}

/** The window commands sent so far, in order. */
export function windowCommands(host: FakeHost): string[] {
  return host.calls
    .map((call) => call.command)
    .filter((command) => command === "cmd_show_window" || command === "cmd_hide_window");
}
