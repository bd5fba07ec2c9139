// The user's preferences: loaded once at start, applied to the host, written at every change.
import { signal, type ReadonlySignal } from "@preact/signals";
import { errorText, hostBridge, type HostBridge } from "../bridge/hostBridge";
import { logProblem } from "../bridge/log";
import { defaultShortcut } from "../bridge/protocol";
import { changeShortcut } from "../bridge/shortcut";
import { setAutoDismiss, setPreferredMonitor } from "../bridge/window";
import { noticeStore, type NoticeStore } from "./notices";
import type { FontSize } from "./types";
import { lazyStore, pageStorage, readLocalJson } from "./storageAccess";

export type LayoutMode = "kanban" | "freeform";
export type FontFamilyId = "default" | "handwritten" | "mono" | "futuristic" | "custom";

export interface Settings {
  shortcut: string;
  autostart: boolean;
  autoDismiss: boolean;
  showOnLaunch: boolean;
  mode: LayoutMode;
  /** Whole percent of the window width, 0 to 15. */
  paddingH: number;
  /** Whole percent of the window height, 0 to 15. */
  paddingV: number;
  defaultFontSize: FontSize;
  fontFamily: FontFamilyId;
  customFontName: string;
  /** Empty means automatic: the host leaves the overlay where it is. */
  monitorName: string;
  /** Empty means the board store file. */
  dataFilePath: string;
}

export const defaultSettings: Readonly<Settings> = Object.freeze({
  shortcut: defaultShortcut,
  autostart: true,
  autoDismiss: true,
  showOnLaunch: false,
  mode: "kanban",
  paddingH: 3,
  paddingV: 4,
  defaultFontSize: "normal",
  fontFamily: "default",
  customFontName: "",
  monitorName: "",
  dataFilePath: "",
});

export const SETTINGS_FILE = "settings.json";
export const SETTINGS_KEY = "settings";
export const SETTINGS_LOCAL_KEY = "kestro-settings";

const isText = (value: unknown) => typeof value === "string";
const isFlag = (value: unknown) => typeof value === "boolean";
const isPadding = (value: unknown) =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 15;
const oneOf =
  (...allowed: string[]) =>
  (value: unknown) =>
    typeof value === "string" && allowed.includes(value);

// A stored value that would break a view falls back to its default.
const validators: { [K in keyof Settings]: (value: unknown) => boolean } = {
  shortcut: (value) => typeof value === "string" && value !== "",
  autostart: isFlag,
  autoDismiss: isFlag,
  showOnLaunch: isFlag,
  mode: oneOf("kanban", "freeform"),
  paddingH: isPadding,
  paddingV: isPadding,
  defaultFontSize: oneOf("small", "normal", "large"),
  fontFamily: oneOf("default", "handwritten", "mono", "futuristic", "custom"),
  customFontName: isText,
  monitorName: isText,
  dataFilePath: isText,
};

/**
 * The defaults overlaid with the stored members. Unknown members are kept (and written back);
 * known members of the wrong type or range keep their default.
 */
export function mergeSettings(stored: unknown): Settings {
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) {
    return { ...defaultSettings };
  }
  const kept = Object.entries(stored).filter(
    ([key, value]) => !Object.hasOwn(validators, key) || validators[key as keyof Settings](value),
  );
  // Spreading defines own members, so a stored "__proto__" stays a plain member.
  return { ...defaultSettings, ...Object.fromEntries(kept) } as Settings;
}

export class SettingsStore {
  private readonly state = signal<Settings>({ ...defaultSettings });
  private readonly openStore: ReturnType<typeof lazyStore>;

  constructor(
    private readonly bridge: HostBridge = hostBridge,
    private readonly storage: Storage | undefined = pageStorage(),
    notices: NoticeStore = noticeStore,
  ) {
    this.openStore = lazyStore(bridge, SETTINGS_FILE, notices);
  }

  /** The live record as a signal, for computed values and effects. */
  get record(): ReadonlySignal<Settings> {
    return this.state;
  }

  /** The live record; reading it inside a view subscribes the view. */
  get value(): Settings {
    return this.state.value;
  }

  async init(): Promise<void> {
    if (!this.bridge.available) {
      this.state.value = mergeSettings(
        readLocalJson(this.bridge, this.storage, SETTINGS_LOCAL_KEY),
      );
      return;
    }
    let stored: unknown;
    let readFailed = false;
    try {
      stored = await (await this.openStore()).get(SETTINGS_KEY);
    } catch (error) {
      readFailed = true;
      logProblem(this.bridge, `The settings could not be read: ${errorText(error)}`);
    }
    if (stored !== undefined) this.state.value = mergeSettings(stored);
    const current = this.state.value;
    if (current.autostart) {
      await this.logFailure("Start at login", switchAutostart(this.bridge, true));
    }
    // Only a store known to hold nothing gets the defaults; a failed read must not replace them.
    if (stored === undefined && !readFailed) await this.write();
    if (current.shortcut !== defaultShortcut) {
      await this.logFailure("The stored shortcut", changeShortcut(this.bridge, current.shortcut));
    }
    if (current.monitorName !== "") {
      await this.logFailure(
        "The stored monitor",
        setPreferredMonitor(this.bridge, current.monitorName),
      );
    }
    if (!current.autoDismiss) {
      await this.logFailure("The stored auto-dismiss", setAutoDismiss(this.bridge, false));
    }
  }

  /** Re-registers the global shortcut first; a refusal rejects and changes nothing. */
  async updateShortcut(shortcut: string): Promise<void> {
    if (shortcut === this.value.shortcut) return;
    if (this.bridge.available) await changeShortcut(this.bridge, shortcut);
    return this.change({ shortcut });
  }

  /** Switches the start entry first; a failure rejects and changes nothing. */
  async setAutostart(enabled: boolean): Promise<void> {
    if (this.bridge.available) {
      await switchAutostart(this.bridge, enabled);
    }
    return this.change({ autostart: enabled });
  }

  /** The live value changes at once; a host failure rejects and leaves it unwritten. */
  async setAutoDismiss(enabled: boolean): Promise<void> {
    this.set({ autoDismiss: enabled });
    if (this.bridge.available) await setAutoDismiss(this.bridge, enabled);
    return this.write();
  }

  async setMonitorName(name: string): Promise<void> {
    this.set({ monitorName: name });
    if (this.bridge.available) {
      await this.logFailure("The monitor", setPreferredMonitor(this.bridge, name));
    }
    return this.write();
  }

  setMode(mode: LayoutMode): Promise<void> {
    return this.change({ mode });
  }

  setPaddingH(paddingH: number): Promise<void> {
    return this.change({ paddingH });
  }

  setPaddingV(paddingV: number): Promise<void> {
    return this.change({ paddingV });
  }

  setDefaultFontSize(defaultFontSize: FontSize): Promise<void> {
    return this.change({ defaultFontSize });
  }

  setFontFamily(fontFamily: FontFamilyId): Promise<void> {
    return this.change({ fontFamily });
  }

  setCustomFontName(customFontName: string): Promise<void> {
    return this.change({ customFontName, fontFamily: "custom" });
  }

  setShowOnLaunch(showOnLaunch: boolean): Promise<void> {
    return this.change({ showOnLaunch });
  }

  /** Completes once the record holding the new path has been written. */
  setDataFilePath(dataFilePath: string): Promise<void> {
    return this.change({ dataFilePath });
  }

  private change(changes: Partial<Settings>): Promise<void> {
    this.set(changes);
    return this.write();
  }

  private set(changes: Partial<Settings>): void {
    this.state.value = { ...this.state.value, ...changes };
  }

  /** Writes a snapshot of the whole record; a failed write is dropped, the record stays live. */
  private async write(): Promise<void> {
    const snapshot = { ...this.state.value };
    try {
      if (this.bridge.available) {
        const store = await this.openStore();
        await store.set(SETTINGS_KEY, snapshot);
        await store.save();
      } else {
        this.storage?.setItem(SETTINGS_LOCAL_KEY, JSON.stringify(snapshot));
      }
    } catch (error) {
      // The record stays live and the next change writes it whole again; the log keeps the cause.
      logProblem(this.bridge, `The settings could not be written: ${errorText(error)}`);
    }
  }

  /** The setting keeps working without the host's part; the log keeps why. */
  private logFailure(what: string, call: Promise<unknown>): Promise<void> {
    return call.then(
      () => undefined,
      (error: unknown) =>
        logProblem(this.bridge, `${what} could not be applied: ${errorText(error)}`),
    );
  }
}

/** The page's settings. */
export const settingsStore = new SettingsStore();

/** The autostart wrapper is its own module, loaded on first use. */
async function switchAutostart(bridge: HostBridge, enabled: boolean): Promise<void> {
  const autostart = await import("../bridge/autostart");
  await (enabled ? autostart.enableAutostart(bridge) : autostart.disableAutostart(bridge));
}
