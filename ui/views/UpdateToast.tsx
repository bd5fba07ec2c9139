// The update notices, at the place of the other notices: available (with "Install now" and
// "Later"), downloading (with a thin progress bar), ready (with "Restart now") and failed.
import { productSiteHost, type UpdateNotices } from "../model/updateNotices";
import { UpdateProgress } from "./UpdateProgress";

export function UpdateToast({ updates }: { updates: UpdateNotices }) {
  const version = updates.versionText.value;
  return (
    <>
      {updates.available.value && !updates.downloading.value && (
        <div class="update-toast">
          <span>{`Update available (v${version})`}</span>
          <button class="update-btn install" onClick={() => void updates.installPendingUpdate()}>
            Install now
          </button>
          <button class="update-btn later" onClick={() => updates.later()}>
            Later
          </button>
        </div>
      )}
      {updates.downloading.value && (
        <div class="update-toast downloading">
          <span>Downloading update...</span>
          <UpdateProgress progress={updates.progress.value} />
        </div>
      )}
      {updates.ready.value && (
        <div class="update-toast">
          <span>{`v${version} ready`}</span>
          <button class="update-btn install" onClick={() => updates.restartNow()}>
            Restart now
          </button>
        </div>
      )}
      {updates.failureText.value !== "" && (
        <div class="update-toast error">
          <span>{`Update failed. Download manually at ${productSiteHost}`}</span>
        </div>
      )}
    </>
  );
}
