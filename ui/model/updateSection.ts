// The settings panel's update section: its button's state, the error line and the version line.
// Independent of the overlay's update notices; it neither reads nor changes them.
import { signal } from "@preact/signals";
import { getVersion } from "../bridge/app";
import { errorText, type HostBridge } from "../bridge/hostBridge";
import { LogLevel, logProblem } from "../bridge/log";
import { checkForUpdate, downloadAndInstall, type DownloadProgress } from "../bridge/updater";

export type UpdateState = "idle" | "checking" | "downloading" | "restart" | "up-to-date" | "error";

/** The button's label and whether it takes clicks, in each state. */
export const updateButton: Record<UpdateState, { label: string; enabled: boolean }> = {
  idle: { label: "Check for updates", enabled: true },
  checking: { label: "Checking...", enabled: false },
  downloading: { label: "Downloading...", enabled: false },
  restart: { label: "Restart to update", enabled: false },
  "up-to-date": { label: "Up to date", enabled: true },
  error: { label: "Check for updates", enabled: true },
};

export class UpdateSection {
  readonly state = signal<UpdateState>("idle");
  readonly errorText = signal("");
  /** "dev" until the host has given the running version. */
  readonly version = signal("dev");
  readonly progress = signal<DownloadProgress | null>(null);

  constructor(private readonly bridge: HostBridge) {}

  /** The version line: "v" followed directly by the version. */
  get versionLine(): string {
    return `v${this.version.value}`;
  }

  /** Only offered with a host. */
  get offered(): boolean {
    return this.bridge.available;
  }

  /** Asks the host for the running version; called each time the panel opens. */
  async loadVersion(): Promise<void> {
    if (!this.bridge.available) return;
    try {
      this.version.value = await getVersion(this.bridge);
    } catch {
      // The line keeps what it showed.
    }
  }

  /** The button's action; does nothing while the button is disabled. */
  async checkAndInstall(): Promise<void> {
    if (!updateButton[this.state.value].enabled || !this.bridge.available) return;
    this.state.value = "checking";
    this.errorText.value = "";
    try {
      const update = await checkForUpdate(this.bridge);
      if (!update) {
        logProblem(this.bridge, "Update check: already on latest version", LogLevel.info);
        this.state.value = "up-to-date";
        return;
      }
      logProblem(this.bridge, `Update found: v${update.version}, downloading...`, LogLevel.info);
      this.state.value = "downloading";
      this.progress.value = null;
      await downloadAndInstall(this.bridge, update, (progress) => (this.progress.value = progress));
      this.state.value = "restart";
    } catch (error) {
      const text = errorText(error);
      this.state.value = "error";
      this.errorText.value = text;
      logProblem(this.bridge, `Update check failed: ${text}`, LogLevel.error);
    }
  }
}
