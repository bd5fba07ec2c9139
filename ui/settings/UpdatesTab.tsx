// The "Updates" tab: the version line and, with a host, the check button, its progress and error line.
import { updateButton, type UpdateSection } from "../model/updateSection";
import { UpdateProgress } from "../views/UpdateProgress";

/** The host's error texts are clauses ("the update manifest could not be…"); the line is a sentence. */
function asSentence(text: string): string {
  const capital = text.charAt(0).toUpperCase() + text.slice(1);
  return /[.!?]$/.test(capital) ? capital : `${capital}.`;
}

export function UpdatesTab({ section }: { section: UpdateSection }) {
  const state = section.state.value;
  const button = updateButton[state];
  return (
    <div class="update-section">
      <div class="settings-version">{section.versionLine}</div>
      {section.offered && (
        <>
          <button
            type="button"
            class="file-button update-check"
            disabled={!button.enabled}
            onClick={() => void section.checkAndInstall()}
          >
            {button.label}
          </button>
          {state === "downloading" && <UpdateProgress progress={section.progress.value} />}
          {state === "error" && (
            <div class="update-error" role="alert">
              {asSentence(section.errorText.value)}
            </div>
          )}
        </>
      )}
    </div>
  );
}
