// The overlay's update notices: the state behind "Update available", "Downloading update...",
// the ready notice and the failure notice, and the operations that move between them.
import { signal } from "@preact/signals";
import { errorText, type HostBridge } from "../bridge/hostBridge";
import { LogLevel, logProblem } from "../bridge/log";
import { unreachableUpdateServer } from "../bridge/protocol";
import {
  checkForUpdate,
  downloadAndInstall,
  restartProgram,
  type DownloadProgress,
  type UpdateHandle,
} from "../bridge/updater";

/** The product's web site, where a failed update can be downloaded by hand. */
export const productSiteHost = "kestro.app";
export const failureVisibleMs = 8000;

export class UpdateNotices {
  /** The update the last check found; none at start. */
  readonly pendingUpdate = signal<UpdateHandle | null>(null);
  readonly available = signal(false);
  readonly versionText = signal("");
  readonly downloading = signal(false);
  readonly ready = signal(false);
  readonly failureText = signal("");
  readonly progress = signal<DownloadProgress | null>(null);
  private readonly failureTimers = new Set<ReturnType<typeof setTimeout>>();

  constructor(private readonly bridge: HostBridge) {}

  /** Never fails towards its caller: a failed check is logged and shows nothing. */
  async checkForUpdateQuietly(): Promise<void> {
    try {
      const update = await checkForUpdate(this.bridge);
      if (!update) {
        this.log(LogLevel.info, "Update check: already on latest version");
        return;
      }
      this.log(LogLevel.info, `Update available: v${update.version}`);
      this.pendingUpdate.value = update;
      this.versionText.value = update.version;
      this.available.value = true;
    } catch (error) {
      const text = errorText(error);
      // Being offline at start is common and no fault of the program.
      const level = text === unreachableUpdateServer ? LogLevel.info : LogLevel.error;
      this.log(level, `Update check failed: ${text}`);
    }
  }

  async installPendingUpdate(): Promise<void> {
    const update = this.pendingUpdate.value;
    if (!update) return;
    this.downloading.value = true;
    this.available.value = false;
    this.progress.value = null;
    try {
      await downloadAndInstall(this.bridge, update, (progress) => (this.progress.value = progress));
      this.downloading.value = false;
      this.ready.value = true;
    } catch (error) {
      const text = errorText(error);
      this.downloading.value = false;
      this.failureText.value = text || "Update failed";
      this.log(LogLevel.error, `Update install failed: ${text}`);
      // Each failure clears the notice after its own time; an earlier timer is left running.
      const timer = setTimeout(() => {
        this.failureTimers.delete(timer);
        this.failureText.value = "";
      }, failureVisibleMs);
      this.failureTimers.add(timer);
    }
  }

  /** Hides the available notice; the update stays pending for the next check. */
  later(): void {
    this.available.value = false;
  }

  restartNow(): void {
    restartProgram(this.bridge);
  }

  dispose(): void {
    this.failureTimers.forEach((timer) => clearTimeout(timer));
    this.failureTimers.clear();
  }

  /** Written without waiting, so no notice waits on the log. */
  private log(level: LogLevel, message: string): void {
    logProblem(this.bridge, message, level);
  }
}
