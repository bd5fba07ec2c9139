import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import {
  getHostname,
  getVersion,
  onCheckForUpdate,
  onFlushSave,
  reportFlushed,
} from "../../../ui/bridge/app";
import { disableAutostart, enableAutostart } from "../../../ui/bridge/autostart";
import { keepDataFileAside, readDataFile, writeDataFile } from "../../../ui/bridge/dataFile";
import { saveDialog } from "../../../ui/bridge/dialog";
import { hasFontFamily, installedFontFamilies } from "../../../ui/bridge/fonts";
import type { HostBridge } from "../../../ui/bridge/hostBridge";
import { LogLevel, writeLog } from "../../../ui/bridge/log";
import { getMonitors } from "../../../ui/bridge/monitors";
import { command, defaultShortcut, event, operation } from "../../../ui/bridge/protocol";
import { discardRecovery, readRecovery, writeRecovery } from "../../../ui/bridge/recovery";
import { changeShortcut } from "../../../ui/bridge/shortcut";
import { openStore } from "../../../ui/bridge/store";
import {
  checkForUpdate,
  downloadAndInstall,
  restartProgram,
  type DownloadProgress,
  type UpdateHandle,
} from "../../../ui/bridge/updater";
import {
  hideWindow,
  onFocusChanged,
  onRequestHide,
  onWindowShown,
  setAutoDismiss,
  setPreferredMonitor,
  showWindow,
} from "../../../ui/bridge/window";
import { createFakeHost } from "../../support/fakeHost";

type ArgSpecs = Record<string, string>;
interface Source {
  defaultShortcut: string;
  commands: Record<string, ArgSpecs>;
  events: Record<string, unknown>;
  operations: Record<string, { served?: Record<string, ArgSpecs>; alsoGranted?: string[] }>;
}

// The table as its source file has it, read without the generated module.
const source = JSON.parse(
  readFileSync(join(process.cwd(), "protocol/protocol.json"), "utf8"),
) as Source;
const calls = new Map<string, ArgSpecs>(Object.entries(source.commands));
for (const [area, { served = {} }] of Object.entries(source.operations)) {
  for (const [op, args] of Object.entries(served)) calls.set(`${area}|${op}`, args);
}

const jsType = { text: "string", boolean: "boolean" } as Record<string, string | undefined>;

/** What is wrong with `args` as arguments of the table's `specs`; empty when nothing is. */
function argProblems(specs: ArgSpecs, args: Record<string, unknown>): string[] {
  const problems = Object.keys(args)
    .filter((key) => !(key in specs))
    .map((key) => `${key} is not an argument`);
  for (const [key, spec] of Object.entries(specs)) {
    const optional = spec.endsWith("?");
    const wanted = jsType[spec.replace(/\?$/, "")];
    if (!(key in args)) {
      if (!optional) problems.push(`${key} is missing`);
    } else if (wanted && typeof args[key] !== wanted) {
      problems.push(`${key} is not ${wanted}`);
    }
  }
  return problems;
}

const update: UpdateHandle = {
  rid: 7,
  version: "0.31.0",
  currentVersion: "0.30.0",
  date: null,
  body: null,
  rawJson: {},
};

describe("the page's side of the protocol", () => {
  it("has the table's names", () => {
    expect(Object.values(command).sort()).toEqual(Object.keys(source.commands).sort());
    expect(Object.values(operation).sort()).toEqual(
      [...calls.keys()].filter((name) => name.includes("|")).sort(),
    );
    expect(Object.values(event).sort()).toEqual(Object.keys(source.events).sort());
    expect(defaultShortcut).toBe(source.defaultShortcut);
  });

  it.each<[string, (bridge: HostBridge) => Promise<unknown>, string[]]>([
    ["showWindow", showWindow, ["cmd_show_window"]],
    ["hideWindow", hideWindow, ["cmd_hide_window"]],
    ["setAutoDismiss", (b) => setAutoDismiss(b, false), ["cmd_set_auto_dismiss"]],
    ["setPreferredMonitor", (b) => setPreferredMonitor(b, "HDMI-1"), ["cmd_set_preferred_monitor"]],
    ["changeShortcut", (b) => changeShortcut(b, "Alt+K"), ["change_shortcut"]],
    ["readDataFile", (b) => readDataFile(b, "/tmp/board.json"), ["cmd_read_data_file"]],
    ["writeDataFile", (b) => writeDataFile(b, "/tmp/board.json", "{}"), ["cmd_write_data_file"]],
    [
      "keepDataFileAside",
      (b) => keepDataFileAside(b, "/tmp/board.json"),
      ["cmd_keep_data_file_aside"],
    ],
    ["getHostname", getHostname, ["cmd_get_hostname"]],
    ["getVersion", getVersion, ["app|version"]],
    ["getMonitors", getMonitors, ["cmd_get_monitors"]],
    [
      "saveDialog",
      (b) =>
        saveDialog(b, {
          defaultPath: "/tmp/kestro.json",
          filters: [{ name: "JSON", extensions: ["json"] }],
        }),
      ["dialog|save"],
    ],
    ["installedFontFamilies", installedFontFamilies, ["font|families"]],
    ["hasFontFamily", (b) => hasFontFamily(b, "Inter"), ["font|has_family"]],
    ["checkForUpdate", checkForUpdate, ["updater|check"]],
    [
      "downloadAndInstall",
      (b) => downloadAndInstall(b, update, () => {}),
      ["updater|download_and_install"],
    ],
    ["restartProgram", async (b) => restartProgram(b), ["cmd_restart"]],
    ["reportFlushed", reportFlushed, ["app|flushed"]],
    ["enableAutostart", enableAutostart, ["autostart|enable"]],
    ["disableAutostart", disableAutostart, ["autostart|disable"]],
    ["writeRecovery", (b) => writeRecovery(b, "{}"), ["cmd_write_recovery"]],
    ["readRecovery", readRecovery, ["cmd_read_recovery"]],
    ["discardRecovery", discardRecovery, ["cmd_discard_recovery"]],
    ["writeLog", (b) => writeLog(b, LogLevel.info, "m"), ["log|log"]],
    [
      "openStore",
      async (b) => {
        const store = await openStore(b, "board.json");
        await store.get("board");
        await store.set("board", { columns: [] });
        await store.save();
      },
      ["store|load", "store|get", "store|set", "store|save"],
    ],
  ])("%s sends the table's names with the table's arguments", async (_name, send, sent) => {
    const host = createFakeHost();
    for (const name of calls.keys()) {
      host.handle(name, () => (name === "store|get" ? { found: false, value: null } : null));
    }
    await send(host);
    expect(host.calls.map((call) => call.command)).toEqual(sent);
    for (const { command: name, args } of host.calls) {
      expect(argProblems(calls.get(name)!, args), name).toEqual([]);
    }
  });

  it.each<[string, (bridge: HostBridge, handler: () => void) => () => void, string, unknown]>([
    ["onFocusChanged", onFocusChanged, "window:focus-changed", true],
    ["onRequestHide", onRequestHide, "request-hide", null],
    ["onCheckForUpdate", onCheckForUpdate, "check-for-update", null],
    ["onFlushSave", onFlushSave, "flush-save", null],
    ["onWindowShown", onWindowShown, "window-shown", null],
  ])("%s hears the table's event until it ends", (_name, listen, name, payload) => {
    expect(source.events[name]).toBe(payload === null ? "null" : typeof payload);
    const host = createFakeHost();
    const heard: unknown[] = [];
    const end = listen(host, (...values: unknown[]) => heard.push(values[0]));
    host.emit(name, payload);
    end();
    host.emit(name, payload);
    expect(heard).toEqual([payload]);
  });

  it("downloadAndInstall hears the table's progress event while its download runs", async () => {
    expect(Object.keys(source.events["update-progress"] as object)).toEqual(["received", "total"]);
    const host = createFakeHost();
    host.handle("updater|download_and_install", () => {
      host.emit("update-progress", { received: 1, total: 2 });
      return null;
    });
    const heard: DownloadProgress[] = [];
    await downloadAndInstall(host, update, (progress) => heard.push(progress));
    host.emit("update-progress", { received: 2, total: 2 });
    expect(heard).toEqual([{ received: 1, total: 2 }]);
  });
});
