// A store on a fake host holding a one-card board, for the loading and saving tests.
import { BoardStore } from "../../../ui/model/boardStore";
import { NoticeStore } from "../../../ui/model/notices";
import { commands, fakeGeometry, hostWithStores, settingsOf } from "./support";

const T0 = "2026-01-01T00:00:00.000Z";
export const NOW = "2026-06-01T12:00:00.000Z";
export const board = {
  columns: [{ id: "a", title: "A", order: 0, createdAt: T0, updatedAt: T0 }],
  cards: [
    {
      id: "p",
      content: "P",
      color: "lemon",
      columnId: "a",
      order: 0,
      createdAt: T0,
      updatedAt: T0,
    },
  ],
};
export const DATA_FILE = "/home/u/kestro.json";

export function hostedStore(host = hostWithStores({ "board.json": { board } }), dataFilePath = "") {
  const settings = settingsOf({ dataFilePath });
  const notices = new NoticeStore();
  const store = new BoardStore({
    bridge: host,
    settings,
    geometry: fakeGeometry(1920, 1080),
    notices,
  });
  return { host, settings, store, notices };
}

export const noticeTexts = (notices: NoticeStore) =>
  notices.items.value.map((notice) => notice.text);
/** The button `label` of the first notice. */
export const action = (notices: NoticeStore, label: string) =>
  notices.items.value[0].actions!.find((a) => a.label === label)!;

export const saves = (host: ReturnType<typeof hostWithStores>) =>
  commands(host).filter((c) => c === "store|save" || c === "cmd_write_data_file").length;
