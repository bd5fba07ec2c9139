import { describe, expect, it } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { defaultSettings, mergeSettings, SettingsStore } from "../../../ui/model/settings";
import { commands, hostWithStores, logged, memoryStorage } from "./support";

function hostedSettings(stored?: Record<string, unknown>) {
  const host = hostWithStores(stored ? { "settings.json": { settings: stored } } : {});
  for (const command of [
    "autostart|enable",
    "autostart|disable",
    "change_shortcut",
    "cmd_set_preferred_monitor",
    "cmd_set_auto_dismiss",
  ]) {
    host.handle(command, () => null);
  }
  const fail = (command: string) =>
    host.handle(command, () => {
      throw `${command} refused`;
    });
  return { host, fail, store: new SettingsStore(host) };
}

const savedSettings = (host: ReturnType<typeof hostWithStores>) =>
  host.files.get("settings.json")?.settings as Record<string, unknown> | undefined;

describe("defaults and merge", () => {
  it("lists the fields in their fixed order with their defaults", () => {
    expect(Object.entries(defaultSettings)).toEqual([
      ["shortcut", "CommandOrControl+Shift+K"],
      ["autostart", true],
      ["autoDismiss", true],
      ["showOnLaunch", false],
      ["mode", "kanban"],
      ["paddingH", 3],
      ["paddingV", 4],
      ["defaultFontSize", "normal"],
      ["fontFamily", "default"],
      ["customFontName", ""],
      ["monitorName", ""],
      ["dataFilePath", ""],
    ]);
  });

  it.each([
    { stored: { mode: "freeform" }, expected: { mode: "freeform" } },
    { stored: { paddingH: 15, paddingV: 0 }, expected: { paddingH: 15, paddingV: 0 } },
    { stored: { paddingH: 16, paddingV: 2.5 }, expected: {} },
    { stored: { paddingH: 16, paddingV: 7 }, expected: { paddingV: 7 } },
    { stored: { paddingH: 7, paddingV: -1 }, expected: { paddingH: 7 } },
    { stored: { paddingH: "3", mode: "grid", autostart: "false" }, expected: {} },
    { stored: { shortcut: "", defaultFontSize: "huge", fontFamily: 1 }, expected: {} },
    { stored: { dataFilePath: null, monitorName: 7 }, expected: {} },
    { stored: { futureOption: [1] }, expected: { futureOption: [1] } },
  ])("stored $stored gives the defaults with $expected", ({ stored, expected }) => {
    expect(mergeSettings(stored)).toEqual({ ...defaultSettings, ...expected });
  });

  it("keeps stored members named like object internals as plain members", () => {
    const merged = mergeSettings(JSON.parse('{"__proto__": {"polluted": true}, "toString": 1}'));
    expect(Object.getPrototypeOf(merged)).toBe(Object.prototype);
    expect(Object.getOwnPropertyNames(merged)).toEqual([
      ...Object.keys(defaultSettings),
      "__proto__",
      "toString",
    ]);
    expect(JSON.parse(JSON.stringify(merged))).toHaveProperty("toString", 1);
  });

  it.each([null, "text", [1, 2], 42])(
    "a stored %j that is no record gives the defaults",
    (stored) => {
      expect(mergeSettings(stored)).toEqual(defaultSettings);
    },
  );
});

describe("init with a host", () => {
  it("first start writes the defaults, enables autostart and sends nothing else", async () => {
    const { host, store } = hostedSettings();
    await store.init();
    expect(savedSettings(host)).toEqual(defaultSettings);
    expect(commands(host)).toEqual([
      "store|load",
      "store|get",
      "autostart|enable",
      "store|set",
      "store|save",
    ]);
  });

  it("applies the stored values that differ from the host's, in order, logging failures", async () => {
    const { host, fail, store } = hostedSettings({
      shortcut: "Alt+Q",
      monitorName: "HDMI-1",
      autoDismiss: false,
      autostart: true,
      extra: "kept",
    });
    fail("autostart|enable");
    fail("change_shortcut");
    await store.init();
    expect(commands(host)).toEqual([
      "store|load",
      "store|get",
      "autostart|enable",
      "change_shortcut",
      "cmd_set_preferred_monitor",
      "cmd_set_auto_dismiss",
    ]);
    expect(logged(host)).toEqual([
      "Start at login could not be applied: autostart|enable refused",
      "The stored shortcut could not be applied: change_shortcut refused",
    ]);
    const applied = host.calls.filter((c) => c.command !== "log|log").slice(3);
    expect(applied.map((c) => c.args)).toEqual([
      { newShortcut: "Alt+Q" },
      { name: "HDMI-1" },
      { enabled: false },
    ]);
    expect(store.value).toMatchObject({ shortcut: "Alt+Q", autoDismiss: false, extra: "kept" });

    await store.setMode("freeform");
    expect(savedSettings(host)).toMatchObject({ mode: "freeform", extra: "kept" });
  });

  it("a store that cannot be read keeps the defaults live and writes nothing over it", async () => {
    const { host, fail, store } = hostedSettings({ mode: "freeform" });
    fail("store|get");
    await store.init();
    expect(store.value).toEqual(defaultSettings);
    expect(savedSettings(host)).toEqual({ mode: "freeform" });
  });

  it("does not enable autostart while it is off", async () => {
    const { host, store } = hostedSettings({ autostart: false });
    await store.init();
    expect(commands(host)).toEqual(["store|load", "store|get"]);
  });
});

describe("init without a host", () => {
  it.each([
    { text: '{"mode":"freeform"}', expected: { ...defaultSettings, mode: "freeform" } },
    { text: "{broken", expected: defaultSettings },
    { text: null, expected: defaultSettings },
  ])("reads local storage $text and writes nothing", async ({ text, expected }) => {
    const storage = memoryStorage(text === null ? {} : { "kestro-settings": text });
    const store = new SettingsStore(createHostBridge(undefined), storage);
    await store.init();
    expect(store.value).toEqual(expected);
    expect(storage.getItem("kestro-settings")).toBe(text);
    await store.setPaddingV(9);
    expect(JSON.parse(storage.getItem("kestro-settings")!)).toEqual({ ...expected, paddingV: 9 });
  });
});

describe("setters", () => {
  it("updateShortcut with the current shortcut sends and writes nothing", async () => {
    const { host, store } = hostedSettings();
    await store.updateShortcut("CommandOrControl+Shift+K");
    expect(host.calls).toEqual([]);
  });

  it.each([
    {
      command: "change_shortcut",
      act: (s: SettingsStore) => s.updateShortcut("Alt+J"),
      field: "shortcut",
      value: "Alt+J",
      liveAtCall: "CommandOrControl+Shift+K",
    },
    {
      command: "autostart|disable",
      act: (s: SettingsStore) => s.setAutostart(false),
      field: "autostart",
      value: false,
      liveAtCall: true,
    },
    {
      command: "cmd_set_auto_dismiss",
      act: (s: SettingsStore) => s.setAutoDismiss(false),
      field: "autoDismiss",
      value: false,
      liveAtCall: false,
    },
    {
      command: "cmd_set_preferred_monitor",
      act: (s: SettingsStore) => s.setMonitorName("HDMI-1"),
      field: "monitorName",
      value: "HDMI-1",
      liveAtCall: "HDMI-1",
    },
  ] as const)(
    "$command is called while $field reads $liveAtCall, then the record is written",
    async ({ command, act, field, value, liveAtCall }) => {
      const { host, store } = hostedSettings();
      let seen: unknown;
      host.handle(command, () => void (seen = store.value[field]));
      await act(store);
      expect(seen).toBe(liveAtCall);
      expect(commands(host)).toEqual([command, "store|load", "store|set", "store|save"]);
      expect(savedSettings(host)?.[field]).toBe(value);
    },
  );

  it.each([
    {
      name: "updateShortcut",
      command: "change_shortcut",
      act: (s: SettingsStore) => s.updateShortcut("Alt+J"),
    },
    {
      name: "setAutostart",
      command: "autostart|disable",
      act: (s: SettingsStore) => s.setAutostart(false),
    },
  ])("$name rejects with the host's text and changes nothing", async ({ command, act }) => {
    const { host, fail, store } = hostedSettings();
    fail(command);
    await expect(act(store)).rejects.toBe(`${command} refused`);
    expect(store.value).toEqual(defaultSettings);
    expect(commands(host)).toEqual([command]);
  });

  it("setAutoDismiss keeps the new value live but unwritten when the host refuses", async () => {
    const { host, fail, store } = hostedSettings();
    fail("cmd_set_auto_dismiss");
    await expect(store.setAutoDismiss(false)).rejects.toBe("cmd_set_auto_dismiss refused");
    expect(store.value.autoDismiss).toBe(false);
    expect(commands(host)).toEqual(["cmd_set_auto_dismiss"]);
  });

  it("setMonitorName writes even when the host refuses the monitor", async () => {
    const { host, fail, store } = hostedSettings();
    fail("cmd_set_preferred_monitor");
    await store.setMonitorName("");
    expect(host.calls[0]).toEqual({ command: "cmd_set_preferred_monitor", args: { name: "" } });
    expect(savedSettings(host)?.monitorName).toBe("");
  });

  it("setCustomFontName also switches the family to custom", async () => {
    const { host, store } = hostedSettings();
    await store.setCustomFontName("Fira Sans");
    expect(savedSettings(host)).toMatchObject({
      customFontName: "Fira Sans",
      fontFamily: "custom",
    });
  });

  it("setDataFilePath completes once the record is written; a failed write does not reject", async () => {
    const { host, fail, store } = hostedSettings();
    await store.setDataFilePath("/home/u/kestro.json");
    expect(savedSettings(host)?.dataFilePath).toBe("/home/u/kestro.json");
    fail("store|save");
    await expect(store.setDataFilePath("")).resolves.toBeUndefined();
    expect(store.value.dataFilePath).toBe("");
    expect(logged(host)).toEqual(["The settings could not be written: store|save refused"]);
  });

  it("each write carries the whole record", async () => {
    const { host, store } = hostedSettings();
    await store.setShowOnLaunch(true);
    await store.setDefaultFontSize("large");
    await store.setFontFamily("mono");
    await store.setPaddingH(0);
    expect(savedSettings(host)).toEqual({
      ...defaultSettings,
      showOnLaunch: true,
      defaultFontSize: "large",
      fontFamily: "mono",
      paddingH: 0,
    });
  });
});
