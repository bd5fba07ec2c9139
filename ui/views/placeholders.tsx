// Stand-ins for the onboarding and the settings panel until those views exist. They carry the
// same classes and callbacks, so the overlay's rules already treat them as the real ones.
import { CrossIcon } from "./icons";
import "./placeholders.css";

export function OnboardingPlaceholder({
  onCompleted,
  onClose,
}: {
  onCompleted: () => void;
  onClose: () => void;
}) {
  return (
    <div class="onboarding placeholder-panel">
      <h1>Welcome to Kestro</h1>
      <p>Your board is empty.</p>
      <div class="placeholder-actions">
        <button onClick={onCompleted}>Start with an empty board</button>
        <button onClick={onClose}>Close</button>
      </div>
    </div>
  );
}

export function SettingsPanelPlaceholder({ onClose }: { onClose: () => void }) {
  return (
    <div
      class="placeholder-backdrop"
      onClick={(event) => event.target === event.currentTarget && onClose()}
    >
      <div class="modal placeholder-panel" role="dialog" aria-label="Settings">
        <h1>Settings</h1>
        <button class="placeholder-close" aria-label="Close" onClick={onClose}>
          <CrossIcon size={18} />
        </button>
        <p>The settings are not available in this build yet.</p>
      </div>
    </div>
  );
}
