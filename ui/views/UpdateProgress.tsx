// The download's progress as a thin bar; it pulses while the size is not known.
import { progressShare, type DownloadProgress } from "../bridge/updater";

export function UpdateProgress({ progress }: { progress: DownloadProgress | null }) {
  const share = progressShare(progress);
  return (
    <div
      class={share === null ? "update-progress unknown" : "update-progress"}
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={share === null ? undefined : Math.round(share * 100)}
    >
      <div class="update-progress-fill" style={{ width: `${(share ?? 1) * 100}%` }} />
    </div>
  );
}
