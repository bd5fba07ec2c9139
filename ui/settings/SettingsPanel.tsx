// The settings dialog: three tabs of rows, each control writing through the settings store at once.
import { useEffect, useRef, useState } from "preact/hooks";
import { saveDialog } from "../bridge/dialog";
import { errorText, hostBridge, type HostBridge } from "../bridge/hostBridge";
import { logProblem } from "../bridge/log";
import { getMonitors } from "../bridge/monitors";
import { desktopTrigger } from "../bridge/shortcut";
import { boardStore, type BoardStore } from "../model/boardStore";
import { settingsStore, type LayoutMode, type SettingsStore } from "../model/settings";
import type { FontSize } from "../model/types";
import { currentPlatform, formatShortcut, type Platform } from "../views/formatShortcut";
import { CrossIcon } from "../views/icons";
import { Segmented, SettingRow, Slider, Toggle } from "./controls";
import { ModalDialog } from "./ModalDialog";
import { FontSection } from "./FontSection";
import { SettingsPanelState, type SettingsTab } from "./panelState";
import { ShortcutRecorder } from "./ShortcutRecorder";
import { UpdatesTab } from "./UpdatesTab";

export const suggestedDataFileName = "kestro.json";

const autostartLabels: Record<Platform, string> = {
  windows: "Start with Windows",
  macos: "Launch at Login",
  linux: "Start on login",
};

const tabs: { id: SettingsTab; label: string }[] = [
  { id: "appearance", label: "Appearance" },
  { id: "general", label: "General" },
  { id: "updates", label: "Updates" },
];

interface SettingsPanelProps {
  open: boolean;
  onClose: () => void;
  /** Kept by the owner, so the tab and a running recording survive closing and reopening. */
  state: SettingsPanelState;
  bridge?: HostBridge;
  settings?: SettingsStore;
  board?: BoardStore;
}

export function SettingsPanel({ open, ...rest }: SettingsPanelProps) {
  return open ? <OpenPanel {...rest} /> : null;
}

function OpenPanel({
  onClose,
  state,
  bridge = hostBridge,
  settings = settingsStore,
  board = boardStore,
}: Omit<SettingsPanelProps, "open">) {
  const pressOnBackdrop = useRef(false);

  // Read anew at every opening: a monitor plugged in since the last one is listed.
  useEffect(() => {
    if (!bridge.available) return;
    void getMonitors(bridge).then((list) => (state.monitors.value = list));
    void state.updates.loadVersion();
  }, []);

  const tab = state.tab.value;
  return (
    <div
      class="settings-backdrop"
      // Only a click that starts and ends on the backdrop: a drag out of the dialog is none.
      onMouseDown={(event) => (pressOnBackdrop.current = event.target === event.currentTarget)}
      onClick={(event) => {
        if (pressOnBackdrop.current && event.target === event.currentTarget) onClose();
      }}
    >
      <ModalDialog class="modal settings-panel" labelledBy="settings-title" takesFocus>
        <div class="settings-header">
          <h2 id="settings-title">Settings</h2>
          <button type="button" class="settings-close" aria-label="Close" onClick={onClose}>
            <CrossIcon size={18} />
          </button>
        </div>
        <div class="settings-tabs" role="tablist" aria-label="Settings sections">
          {tabs.map(({ id, label }) => (
            <button
              key={id}
              type="button"
              role="tab"
              id={`settings-tab-${id}`}
              aria-selected={tab === id}
              aria-controls="settings-tab-content"
              class={tab === id ? "settings-tab active" : "settings-tab"}
              onClick={() => (state.tab.value = id)}
            >
              {label}
            </button>
          ))}
        </div>
        <div
          id="settings-tab-content"
          class="settings-content"
          role="tabpanel"
          aria-labelledby={`settings-tab-${tab}`}
        >
          {tab === "appearance" && <AppearanceTab settings={settings} board={board} />}
          {tab === "general" && (
            <GeneralTab bridge={bridge} settings={settings} board={board} state={state} />
          )}
          {tab === "updates" && <UpdatesTab section={state.updates} />}
        </div>
      </ModalDialog>
    </div>
  );
}

const layoutOptions = [
  { value: "kanban", label: "Kanban", title: "Cards stacked in columns" },
  { value: "freeform", label: "Freeform", title: "Drag cards anywhere" },
] as const;

const sizeOptions = [
  { value: "small", label: "Small" },
  { value: "normal", label: "Normal" },
  { value: "large", label: "Large" },
] as const;

function AppearanceTab({ settings, board }: { settings: SettingsStore; board: BoardStore }) {
  const { mode, defaultFontSize, paddingH, paddingV } = settings.value;
  const chooseMode = (next: LayoutMode) => {
    // The cards keep their places on screen when they leave the columns.
    if (next === "freeform" && settings.value.mode === "kanban") board.snapshotForFreeform();
    void settings.setMode(next);
  };
  return (
    <>
      <SettingRow label="Layout mode" description="How cards are arranged in columns">
        <Segmented label="Layout mode" options={layoutOptions} value={mode} onChange={chooseMode} />
      </SettingRow>
      <SettingRow label="Default font size" description="Size for newly created cards">
        <Segmented
          label="Default font size"
          options={sizeOptions}
          value={defaultFontSize}
          onChange={(size: FontSize) => void settings.setDefaultFontSize(size)}
        />
      </SettingRow>
      <FontSection />
      <PaddingRow
        label="Horizontal padding"
        edges="left/right"
        value={paddingH}
        onInput={(value) => void settings.setPaddingH(value)}
      />
      <PaddingRow
        label="Vertical padding"
        edges="top/bottom"
        value={paddingV}
        onInput={(value) => void settings.setPaddingV(value)}
      />
    </>
  );
}

interface PaddingRowProps {
  label: string;
  edges: string;
  value: number;
  onInput: (value: number) => void;
}

/** A margin in whole percent, written at every step the slider passes. */
function PaddingRow({ label, edges, value, onInput }: PaddingRowProps) {
  return (
    <SettingRow label={label} description={`Distance from ${edges} edges (${value}%)`}>
      <Slider label={label} value={value} min={0} max={15} onInput={onInput} />
    </SettingRow>
  );
}

interface GeneralTabProps {
  bridge: HostBridge;
  settings: SettingsStore;
  board: BoardStore;
  state: SettingsPanelState;
}

function GeneralTab({ bridge, settings, board, state }: GeneralTabProps) {
  const { shortcut, autostart, showOnLaunch, autoDismiss, monitorName, dataFilePath } =
    settings.value;
  const platform = currentPlatform(bridge.available, navigator.userAgent);
  const monitors = state.monitors.value;
  const [shortcutProblem, setShortcutProblem] = useState("");
  const [autostartProblem, setAutostartProblem] = useState("");
  const [trigger, setTrigger] = useState("");
  // Asked anew after each change: the desktop may bind another key than the one recorded.
  useEffect(() => {
    if (!bridge.available) return;
    desktopTrigger(bridge).then(setTrigger, (error: unknown) => {
      setTrigger("");
      logProblem(bridge, `The desktop's shortcut could not be read: ${errorText(error)}`);
    });
  }, [shortcut]);
  // An unplugged monitor stays chosen: the window opens on the primary until it is back.
  const savedMonitorMissing =
    monitorName !== "" && !monitors.some((monitor) => monitor.name === monitorName);
  // A refusal leaves the stored value showing; the log keeps why.
  const logged = (what: string) => (error: unknown) =>
    logProblem(bridge, `${what} could not be changed: ${errorText(error)}`);

  const browse = async () => {
    const path = await saveDialog(bridge, {
      defaultPath: dataFilePath || suggestedDataFileName,
      filters: [{ name: "JSON", extensions: ["json"] }],
    }).catch((error: unknown) => {
      logged("The data file")(error);
      return null;
    });
    if (!path) return;
    await settings.setDataFilePath(path);
    await board.loadFromFile(path);
  };
  const reset = async () => {
    await settings.setDataFilePath("");
    await board.saveToCurrentPath();
  };

  return (
    <>
      <SettingRow
        label="Toggle shortcut"
        description={
          trigger
            ? `The desktop manages this key: it bound ${trigger}`
            : "Global hotkey to show/hide Kestro"
        }
        problem={shortcutProblem}
      >
        <ShortcutRecorder
          shown={formatShortcut(shortcut, platform)}
          platform={platform}
          bridge={bridge}
          recording={state.recording.value}
          onStart={() => {
            setShortcutProblem("");
            state.recording.value = true;
          }}
          onRecorded={(accelerator) => {
            state.recording.value = false;
            settings.updateShortcut(accelerator).catch((error: unknown) => {
              logged("The shortcut")(error);
              setShortcutProblem(`Not changed: ${errorText(error)}`);
            });
          }}
          onCancel={() => (state.recording.value = false)}
        />
      </SettingRow>
      {monitors.length > 1 && (
        <SettingRow label="Display" description="Which monitor to open on">
          <select
            class="monitor-select"
            aria-label="Display"
            value={monitorName}
            onChange={(event) => void settings.setMonitorName(event.currentTarget.value)}
          >
            <option value="">Auto (primary)</option>
            {savedMonitorMissing && (
              <option value={monitorName}>{`${monitorName} (missing, on primary)`}</option>
            )}
            {monitors.map((monitor) => (
              <option key={monitor.name} value={monitor.name}>
                {`${monitor.name} (${monitor.width}x${monitor.height})`}
              </option>
            ))}
          </select>
        </SettingRow>
      )}
      <SettingRow
        label={autostartLabels[platform]}
        description="Launch Kestro on login"
        problem={autostartProblem}
      >
        <Toggle
          label="Toggle autostart"
          on={autostart}
          onToggle={() => {
            setAutostartProblem("");
            settings.setAutostart(!autostart).catch((error: unknown) => {
              logged("Start at login")(error);
              setAutostartProblem(`Not changed: ${errorText(error)}`);
            });
          }}
        />
      </SettingRow>
      <SettingRow
        label="Show board on launch"
        description="Open the board automatically when Kestro starts"
      >
        <Toggle
          label="Toggle show on launch"
          on={showOnLaunch}
          onToggle={() => void settings.setShowOnLaunch(!showOnLaunch)}
        />
      </SettingRow>
      <SettingRow
        label="Dismiss on unfocus"
        description="Hide the board when you switch to another window"
      >
        <Toggle
          label="Toggle auto dismiss"
          on={autoDismiss}
          onToggle={() => settings.setAutoDismiss(!autoDismiss).catch(logged("Dismiss on unfocus"))}
        />
      </SettingRow>
      {bridge.available && (
        <SettingRow
          label="Data file"
          description={dataFilePath || "Default (app data folder)"}
          stacked
        >
          <div class="file-buttons">
            <button type="button" class="file-button" onClick={() => void browse()}>
              Browse
            </button>
            {dataFilePath && (
              <button type="button" class="file-button reset" onClick={() => void reset()}>
                Reset
              </button>
            )}
          </div>
        </SettingRow>
      )}
    </>
  );
}
