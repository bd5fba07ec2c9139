// The host's updater: a check that finds an update or nothing, and the download and install of
// what a check found, with its progress.
import type { HostBridge } from "./hostBridge";
import { call, command, event, on, operation } from "./protocol";

/** What a check that found an update gives; the UI reads the version only. */
export interface UpdateHandle {
  /** The host's number for this update, handed back to install it. */
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** Bytes received so far and the announced total (0 when the host does not know it). */
export interface DownloadProgress {
  received: number;
  total: number;
}

export function checkForUpdate(bridge: HostBridge): Promise<UpdateHandle | null> {
  return call(bridge, operation.updaterCheck) as Promise<UpdateHandle | null>;
}

export async function downloadAndInstall(
  bridge: HostBridge,
  update: UpdateHandle,
  onProgress: (progress: DownloadProgress) => void,
): Promise<void> {
  const stop = on(bridge, event.updateProgress, onProgress);
  try {
    await call(bridge, operation.updaterDownloadAndInstall, { rid: update.rid });
  } finally {
    stop();
  }
}

/** The program ends and starts again, now the installed version; no answer comes back. */
export function restartProgram(bridge: HostBridge): void {
  call(bridge, command.restart).catch(() => {});
}

/** The share of the download received, from 0 to 1, or null while the size is unknown. */
export function progressShare(progress: DownloadProgress | null): number | null {
  if (!progress || progress.total <= 0) return null;
  return Math.min(1, progress.received / progress.total);
}
