import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HostBridge } from "../../../ui/bridge/hostBridge";
import type { Settings } from "../../../ui/model/settings";
import { SettingsPanelState } from "../../../ui/settings/panelState";
import { SettingsPanel } from "../../../ui/settings/SettingsPanel";
import type { FakeHost } from "../../support/fakeHost";
import { fakeHostWith, makeStores, noHost, seed } from "../views/fixtures";

afterEach(cleanup);

/** Lets every pending host reply and the redraws after it run. */
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

/** Opens the panel on `tab` over stores loaded from `host` (or without a host). */
async function openPanel(
  options: {
    host?: FakeHost;
    settings?: Partial<Settings>;
    tab?: "appearance" | "general" | "updates";
    monitors?: { name: string; width: number; height: number }[];
  } = {},
) {
  const host = options.host ?? fakeHostWith({ settings: options.settings });
  host.handle("cmd_get_monitors", () => options.monitors ?? []);
  host.handle("app|version", () => "0.30.0");
  host.handle("cmd_get_shortcut_trigger", () => "");
  const stores = makeStores(host);
  await stores.settings.init();
  seed(stores.board, ["Todo"], [{ content: "a", columnIndex: 0 }]);
  const state = new SettingsPanelState(host);
  state.tab.value = options.tab ?? "general";
  const onClose = vi.fn();
  const view = render(
    <SettingsPanel
      open
      onClose={onClose}
      state={state}
      bridge={host}
      settings={stores.settings}
      board={stores.board}
    />,
  );
  // The monitors and the version are read as the panel opens.
  await settle();
  /** Closes or opens the same panel again, talking to `bridge`. */
  const setOpen = (open: boolean, bridge: HostBridge = host) =>
    view.rerender(
      <SettingsPanel
        open={open}
        onClose={onClose}
        state={state}
        bridge={bridge}
        settings={stores.settings}
        board={stores.board}
      />,
    );
  return { host, state, onClose, setOpen, ...stores, ...view };
}

/** Opens the panel on `tab` with no host behind it. */
function openWithoutHost(tab: "appearance" | "general" | "updates") {
  const stores = makeStores(noHost());
  const state = new SettingsPanelState(noHost());
  state.tab.value = tab;
  render(
    <SettingsPanel
      open
      onClose={() => {}}
      state={state}
      bridge={noHost()}
      settings={stores.settings}
      board={stores.board}
    />,
  );
}

const badge = () => document.querySelector<HTMLElement>(".shortcut-badge")!;
const storedSettings = (host: FakeHost) =>
  host.calls.filter((call) => call.command === "store|set" && call.args.path === "settings.json");
const lastWritten = (host: FakeHost) => storedSettings(host).at(-1)?.args.value as Settings;

type Press = Partial<Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "altKey" | "shiftKey">> & {
  key: string;
};

describe("shortcut recorder", () => {
  it.each<{ case: string; presses: Press[]; stored: string | null }>([
    {
      case: "Control, Shift, then J",
      presses: [
        { key: "Control", ctrlKey: true },
        { key: "Shift", ctrlKey: true, shiftKey: true },
        { key: "J", ctrlKey: true, shiftKey: true },
      ],
      stored: "CommandOrControl+Shift+J",
    },
    {
      case: "Shift and Escape",
      presses: [{ key: "Escape", shiftKey: true }],
      stored: "Shift+Escape",
    },
    {
      case: "Ctrl and the space bar",
      presses: [{ key: " ", ctrlKey: true }],
      stored: "CommandOrControl+Space",
    },
    { case: "Alt alone", presses: [{ key: "Alt", altKey: true }], stored: null },
    { case: "Shift and a character", presses: [{ key: "!", shiftKey: true }], stored: "Shift+!" },
    {
      case: "every modifier in the fixed order",
      presses: [{ key: "d", ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }],
      stored: "CommandOrControl+Super+Alt+Shift+D",
    },
    { case: "a function key alone", presses: [{ key: "F5" }], stored: "F5" },
    { case: "F24 alone", presses: [{ key: "F24" }], stored: "F24" },
  ])("$case stores $stored", async ({ presses, stored }) => {
    const { host, settings } = await openPanel();
    host.handle("change_shortcut", () => null);
    fireEvent.click(badge());
    const recorder = badge();
    expect(recorder.textContent).toBe("Press keys...");
    expect(document.activeElement).toBe(recorder);
    const reachedDocument = vi.fn();
    document.addEventListener("keydown", reachedDocument);
    for (const press of presses) fireEvent.keyDown(document.activeElement!, press);
    document.removeEventListener("keydown", reachedDocument);
    await settle();
    // Every key stays with the recorder: Escape neither closes the panel nor hides the overlay.
    expect(reachedDocument).not.toHaveBeenCalled();
    const sent = host.calls.filter((call) => call.command === "change_shortcut");
    if (stored === null) {
      expect(badge().textContent).toBe("Press keys...");
      expect(sent).toEqual([]);
    } else {
      expect(sent.map((call) => call.args.newShortcut)).toEqual([stored]);
      expect(settings.value.shortcut).toBe(stored);
      expect(lastWritten(host).shortcut).toBe(stored);
    }
  });

  it.each([
    { case: "a letter", key: "q" },
    { case: "the space bar", key: " " },
    { case: "Enter", key: "Enter" },
    { case: "F25", key: "F25" },
  ])("$case alone is refused: the row says why and recording goes on", async ({ key }) => {
    const { host } = await openPanel();
    host.handle("change_shortcut", () => null);
    fireEvent.click(badge());
    fireEvent.keyDown(badge(), { key });
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Add Ctrl, Alt, Shift or Super");
    expect(badge().textContent).toBe("Press keys...");
    expect(host.calls.filter((call) => call.command === "change_shortcut")).toEqual([]);
    fireEvent.keyDown(badge(), { key: "q", altKey: true });
    await settle();
    expect(host.calls.filter((call) => call.command === "change_shortcut")).toHaveLength(1);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("Escape alone cancels the recording and keeps the old shortcut, the panel open", async () => {
    const { host, settings } = await openPanel();
    host.handle("change_shortcut", () => null);
    fireEvent.click(badge());
    fireEvent.keyDown(badge(), { key: "Escape" });
    await settle();
    expect(badge().textContent).toBe("Ctrl+Shift+K");
    expect(document.querySelector(".settings-panel")).not.toBeNull();
    expect(settings.value.shortcut).toBe("CommandOrControl+Shift+K");
    expect(host.calls.filter((call) => call.command === "change_shortcut")).toEqual([]);
  });

  it("takes the focus before any effect or frame runs: a key right after the click is recorded", async () => {
    const { host } = await openPanel();
    host.handle("change_shortcut", () => null);
    // Outside act(), which would run the effects at once: only the render's own microtasks run.
    badge().dispatchEvent(new MouseEvent("click", { bubbles: true }));
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(document.activeElement).toBe(badge());
    expect(badge().textContent).toBe("Press keys...");
  });

  it("a refused shortcut ends the recording, leaves the old one showing and says why", async () => {
    const { host, settings } = await openPanel();
    host.handle("change_shortcut", () => {
      throw "Ctrl+Alt+Delete is taken";
    });
    fireEvent.click(badge());
    fireEvent.keyDown(badge(), { key: "Delete", ctrlKey: true, altKey: true });
    expect(badge().textContent).toBe("Ctrl+Shift+K");
    await settle();
    expect(badge().textContent).toBe("Ctrl+Shift+K");
    expect(settings.value.shortcut).toBe("CommandOrControl+Shift+K");
    expect(screen.getByRole("alert").textContent).toBe("Not changed: Ctrl+Alt+Delete is taken");
    // The next recording starts without the old complaint.
    fireEvent.click(badge());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("says that the desktop manages the key when it bound another, asked again after a change", async () => {
    const host = fakeHostWith({});
    const { settings } = await openPanel({ host });
    const description = () => document.querySelector(".setting-description")!.textContent;
    expect(description()).toBe("Global hotkey to show/hide Kestro");
    host.handle("cmd_get_shortcut_trigger", () => "Ctrl+Alt+Y");
    host.handle("change_shortcut", () => null);
    await act(() => settings.updateShortcut("Alt+J"));
    await settle();
    expect(description()).toBe("The desktop manages this key: it bound Ctrl+Alt+Y");
    expect(badge().textContent).toBe("Alt+J");
  });

  // Otherwise the grab takes the very keys being recorded, the current shortcut itself first.
  it.each([
    {
      case: "a recorded combination",
      end: () => fireEvent.keyDown(badge(), { key: "j", altKey: true }),
    },
    { case: "Escape", end: () => fireEvent.keyDown(badge(), { key: "Escape" }) },
  ])("the host lets go of the shortcut while recording, until $case ends it", async ({ end }) => {
    const { host } = await openPanel();
    host.handle("change_shortcut", () => null);
    host.handle("cmd_suspend_shortcut", () => null);
    const suspensions = () =>
      host.calls.filter((call) => call.command === "cmd_suspend_shortcut").map((call) => call.args);
    fireEvent.click(badge());
    expect(suspensions()).toEqual([{ suspended: true }]);
    end();
    await settle();
    expect(suspensions()).toEqual([{ suspended: true }, { suspended: false }]);
  });

  it("a recording carried through closing the panel gives the shortcut back while closed", async () => {
    const { host, setOpen } = await openPanel();
    host.handle("cmd_suspend_shortcut", () => null);
    fireEvent.click(badge());
    setOpen(false);
    setOpen(true);
    await settle();
    expect(
      host.calls.filter((call) => call.command === "cmd_suspend_shortcut").map((call) => call.args),
    ).toEqual([{ suspended: true }, { suspended: false }, { suspended: true }]);
  });

  it("keeps recording through closing and reopening the panel, focused again", async () => {
    const { setOpen } = await openPanel();
    fireEvent.click(badge());
    setOpen(false, noHost());
    expect(document.querySelector(".settings-panel")).toBeNull();
    setOpen(true, noHost());
    await waitFor(() => expect(document.activeElement).toBe(badge()));
    expect(badge().textContent).toBe("Press keys...");
  });
});

describe("rows", () => {
  const two = [
    { name: "A", width: 1920, height: 1080 },
    { name: "B", width: 2560, height: 1440 },
  ];
  it.each([
    { monitors: [], display: null },
    { monitors: two.slice(0, 1), display: null },
    { monitors: two, display: ["Auto (primary)", "A (1920x1080)", "B (2560x1440)"] },
  ])("with $monitors.length monitors the Display row offers $display", async (c) => {
    await openPanel({ monitors: c.monitors });
    const select = screen.queryByRole<HTMLSelectElement>("combobox", { name: "Display" });
    expect(select && [...select.options].map((option) => option.textContent)).toEqual(c.display);
  });

  it("a saved monitor that is unplugged shows as missing, the window on the primary", async () => {
    await openPanel({ monitors: two, settings: { monitorName: "HDMI-1" } });
    const select = screen.getByRole<HTMLSelectElement>("combobox", { name: "Display" });
    expect([...select.options].map((option) => option.textContent)).toEqual([
      "Auto (primary)",
      "HDMI-1 (missing, on primary)",
      "A (1920x1080)",
      "B (2560x1440)",
    ]);
    expect(select.selectedOptions[0].textContent).toBe("HDMI-1 (missing, on primary)");
  });

  it("the Display select shows and sets the monitor name", async () => {
    const { host, settings } = await openPanel({ monitors: two, settings: { monitorName: "B" } });
    host.handle("cmd_set_preferred_monitor", () => null);
    const select = screen.getByRole<HTMLSelectElement>("combobox", { name: "Display" });
    expect(select.value).toBe("B");
    fireEvent.change(select, { target: { value: "" } });
    await settle();
    expect(settings.value.monitorName).toBe("");
    expect(host.calls.at(-3)).toEqual({ command: "cmd_set_preferred_monitor", args: { name: "" } });
  });

  it.each([
    { path: "", shown: "Default (app data folder)", reset: false },
    { path: "/data/k.json", shown: "/data/k.json", reset: true },
  ])("the Data file row with the path '$path' reads $shown", async (c) => {
    const { container } = await openPanel({ settings: { dataFilePath: c.path } });
    const row = screen.getByText("Data file").closest(".setting-row")!;
    expect(row.querySelector(".setting-description")!.textContent).toBe(c.shown);
    expect(screen.queryByRole("button", { name: "Reset" }) !== null).toBe(c.reset);
    expect(container.querySelector(".setting-row.stacked")).toBe(row);
  });

  it("without a host there is no Data file row", async () => {
    openWithoutHost("general");
    expect(screen.getByText("Dismiss on unfocus")).toBeTruthy();
    expect(screen.queryByText("Data file")).toBeNull();
  });

  it("the autostart row is named for the platform, keeps the stored value when refused and says why", async () => {
    const agent = vi
      .spyOn(navigator, "userAgent", "get")
      .mockReturnValue("Mozilla/5.0 (X11; Linux x86_64)");
    const { host, settings } = await openPanel();
    host.handle("autostart|disable", () => {
      throw "read-only";
    });
    expect(screen.getByText("Start on login")).toBeTruthy();
    const toggle = screen.getByRole("switch", { name: "Toggle autostart" });
    fireEvent.click(toggle);
    await settle();
    expect(settings.value.autostart).toBe(true);
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("alert").textContent).toBe("Not changed: read-only");
    agent.mockRestore();
  });
});

describe("appearance", () => {
  it.each([
    { from: "kanban", to: "Freeform", snapshots: 1 },
    { from: "freeform", to: "Kanban", snapshots: 0 },
    { from: "freeform", to: "Freeform", snapshots: 0 },
  ] as const)("from $from choosing $to snapshots $snapshots times", async (c) => {
    const { board, settings } = await openPanel({ settings: { mode: c.from }, tab: "appearance" });
    const order: string[] = [];
    vi.spyOn(board, "snapshotForFreeform").mockImplementation(() => void order.push("snapshot"));
    const setMode = settings.setMode.bind(settings);
    vi.spyOn(settings, "setMode").mockImplementation((mode) => {
      order.push(`setMode ${mode}`);
      return setMode(mode);
    });
    fireEvent.click(screen.getByRole("button", { name: c.to }));
    expect(order).toEqual([
      ...Array(c.snapshots).fill("snapshot"),
      `setMode ${c.to.toLowerCase()}`,
    ]);
  });

  it("the padding slider writes every value it passes and shows it", async () => {
    const { host } = await openPanel({ tab: "appearance" });
    const slider = screen.getByRole("slider", { name: "Horizontal padding" });
    const before = storedSettings(host).length;
    for (const value of ["4", "5", "6"]) fireEvent.input(slider, { target: { value } });
    await settle();
    expect(
      storedSettings(host)
        .slice(before)
        .map((call) => (call.args.value as Settings).paddingH),
    ).toEqual([4, 5, 6]);
    expect(screen.getByText("Distance from left/right edges (6%)")).toBeTruthy();
  });
});

describe("data file", () => {
  const jsonFilter = [{ name: "JSON", extensions: ["json"] }];

  it("Browse opens the save dialog, stores the chosen path, then loads the file", async () => {
    const host = fakeHostWith();
    const { board } = await openPanel({ host });
    const file = {
      columns: [{ id: "f1", title: "From file", order: 0, createdAt: "", updatedAt: "" }],
      cards: [],
    };
    host.handle("dialog|save", () => "/data/mine.json");
    host.handle("cmd_read_data_file", () => JSON.stringify(file));
    fireEvent.click(screen.getByRole("button", { name: "Browse" }));
    await waitFor(() => expect(board.columns.map((column) => column.title)).toEqual(["From file"]));
    const calls = host.calls.map((call) => call.command);
    const dialog = host.calls.find((call) => call.command === "dialog|save")!;
    expect(dialog.args).toEqual({ defaultPath: "kestro.json", filters: jsonFilter });
    // The setting is written before the file is read.
    const written = calls.lastIndexOf("store|save");
    expect(written).toBeGreaterThan(calls.indexOf("dialog|save"));
    expect(written).toBeLessThan(calls.indexOf("cmd_read_data_file"));
    expect(lastWritten(host).dataFilePath).toBe("/data/mine.json");
    expect(screen.getByText("/data/mine.json")).toBeTruthy();
  });

  it("a chosen file that is not JSON gets the board on screen; the old store is left as it was", async () => {
    const host = fakeHostWith();
    const { board } = await openPanel({ host });
    host.handle("dialog|save", () => "/data/broken.json");
    host.handle("cmd_read_data_file", () => "{ not json");
    host.handle("cmd_write_data_file", () => null);
    const before = host.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "Browse" }));
    await waitFor(() =>
      expect(host.calls.some((call) => call.command === "cmd_write_data_file")).toBe(true),
    );
    const write = host.calls.find((call) => call.command === "cmd_write_data_file")!;
    expect(write.args.path).toBe("/data/broken.json");
    const written = JSON.parse(String(write.args.content)) as { sections: { name: string }[] };
    expect(written.sections.map((section) => section.name)).toEqual(["Todo"]);
    expect(board.columns.map((column) => column.title)).toEqual(["Todo"]);
    expect(host.calls.slice(before).some((call) => call.args.path === "board.json")).toBe(false);
  });

  it("a cancelled dialog changes nothing; the current path is the default offered", async () => {
    const host = fakeHostWith({ settings: { dataFilePath: "/data/k.json" } });
    await openPanel({ host });
    host.handle("dialog|save", () => null);
    const before = host.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "Browse" }));
    await settle();
    expect(host.calls.slice(before)).toEqual([
      { command: "dialog|save", args: { defaultPath: "/data/k.json", filters: jsonFilter } },
    ]);
  });

  it("Reset clears the path, then writes the board to the board store", async () => {
    const host = fakeHostWith({ settings: { dataFilePath: "/data/k.json" } });
    await openPanel({ host });
    host.handle("cmd_write_data_file", () => null);
    const before = host.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    await waitFor(() =>
      expect(host.calls.slice(before).some((call) => call.args.path === "board.json")).toBe(true),
    );
    const after = host.calls.slice(before);
    const cleared = after.findIndex(
      (call) => call.command === "store|save" && call.args.path === "settings.json",
    );
    const boardWritten = after.findIndex((call) => call.args.path === "board.json");
    expect(lastWritten(host).dataFilePath).toBe("");
    expect(cleared).toBeGreaterThanOrEqual(0);
    expect(boardWritten).toBeGreaterThan(cleared);
    expect(screen.queryByRole("button", { name: "Reset" })).toBeNull();
  });
});

describe("closing", () => {
  it("the backdrop and the close button close; a click inside or dragged out of the dialog does not", async () => {
    const { onClose, container } = await openPanel();
    const dialog = container.querySelector(".settings-panel")!;
    const backdrop = container.querySelector(".settings-backdrop")!;
    fireEvent.mouseDown(dialog);
    fireEvent.click(dialog);
    fireEvent.mouseDown(dialog);
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("updates", () => {
  const checkButton = () => screen.queryByRole("button", { name: /update|Checking|Downloading/ });

  it("shows the version read at opening and checks, downloads and asks for a restart", async () => {
    const host = fakeHostWith({});
    let finishDownload = () => {};
    host.handle("log|log", () => null);
    host.handle("updater|check", () => ({ rid: 1, version: "0.31.0", currentVersion: "0.30.0" }));
    host.handle(
      "updater|download_and_install",
      () => new Promise<null>((resolve) => (finishDownload = () => resolve(null))),
    );
    await openPanel({ host, tab: "updates" });
    expect(screen.getByText("v0.30.0")).toBeTruthy();
    fireEvent.click(checkButton()!);
    await settle();
    expect(checkButton()!.textContent).toBe("Downloading...");
    expect((checkButton() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("progressbar")).toBeTruthy();
    await act(() => finishDownload());
    await settle();
    expect(checkButton()!.textContent).toBe("Restart to update");
    expect((checkButton() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole("progressbar")).toBeNull();
  });

  it("shows a failed check's text below the button, which checks again on a click", async () => {
    const host = fakeHostWith({});
    host.handle("log|log", () => null);
    let checks = 0;
    host.handle("updater|check", () => {
      checks += 1;
      throw new Error("manifest has no entry for linux-x86_64");
    });
    await openPanel({ host, tab: "updates" });
    fireEvent.click(checkButton()!);
    await settle();
    // The host's words begin in lower case; the user reads a sentence.
    expect(screen.getByRole("alert").textContent).toBe("Manifest has no entry for linux-x86_64.");
    expect(checkButton()!.textContent).toBe("Check for updates");
    fireEvent.click(checkButton()!);
    await settle();
    expect(checks).toBe(2);
  });

  it("without a host shows vdev and no button", () => {
    openWithoutHost("updates");
    expect(screen.getByText("vdev")).toBeTruthy();
    expect(checkButton()).toBeNull();
  });
});
