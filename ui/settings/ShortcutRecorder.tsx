// The shortcut badge and, while recording, the element that takes the next key combination.
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { errorText, type HostBridge } from "../bridge/hostBridge";
import { logProblem } from "../bridge/log";
import { suspendShortcut } from "../bridge/shortcut";
import type { Platform } from "../views/formatShortcut";
import { needsModifierText, recordedOf } from "./shortcutKeys";

interface ShortcutRecorderProps {
  /** The accelerator as the user reads it. */
  shown: string;
  recording: boolean;
  onStart: () => void;
  /** Called once with the recorded accelerator; recording has ended by then. */
  onRecorded: (accelerator: string) => void;
  /** Escape alone: the recording ends and the shortcut stays. */
  onCancel: () => void;
  /** Decides whether Super is a modifier of its own. */
  platform: Platform;
  /** The host whose global shortcut is let go while recording. */
  bridge: HostBridge;
  /** Extra class for the badge's size where it stands. */
  class?: string;
}

export function ShortcutRecorder({
  shown,
  recording,
  onStart,
  onRecorded,
  onCancel,
  platform,
  bridge,
  class: extra,
}: ShortcutRecorderProps) {
  const target = useRef<HTMLDivElement>(null);
  const [refused, setRefused] = useState(false);

  // Shown again (the panel reopened) or just switched on: the keys must go here before the next
  // key press is handled, so before the frame is drawn.
  useLayoutEffect(() => {
    if (recording) target.current?.focus();
    else setRefused(false);
  }, [recording]);

  // The grab would take the very keys being recorded (the current shortcut itself, say). Let go
  // of it while recording, also when the panel closes or the overlay hides mid-recording.
  useLayoutEffect(() => {
    if (!recording || !bridge.available) return;
    const hold = (suspended: boolean) =>
      suspendShortcut(bridge, suspended).catch((error: unknown) =>
        logProblem(
          bridge,
          `The shortcut could not be ${suspended ? "let go" : "taken back"}: ${errorText(error)}`,
        ),
      );
    void hold(true);
    return () => void hold(false);
  }, [recording]);

  const classes = (base: string) => (extra ? `${base} ${extra}` : base);

  if (!recording) {
    return (
      <button
        type="button"
        class={classes("shortcut-badge")}
        aria-label={`Shortcut ${shown}, click to change`}
        onClick={onStart}
      >
        {shown}
      </button>
    );
  }
  return (
    <>
      <div
        ref={target}
        class={classes("shortcut-badge recording")}
        tabIndex={0}
        role="textbox"
        aria-label="Press the new shortcut"
        onKeyDown={(event) => {
          // Nothing else may act on these keys: not Escape's hide, not the page's own handlers.
          event.preventDefault();
          event.stopPropagation();
          const recorded = recordedOf(event, platform);
          if (recorded.kind === "cancel") onCancel();
          else if (recorded.kind === "refused") setRefused(true);
          else if (recorded.kind === "accelerator") onRecorded(recorded.accelerator);
        }}
      >
        Press keys...
      </div>
      {refused && (
        <span class="shortcut-refused" role="alert">
          {needsModifierText}
        </span>
      )}
    </>
  );
}
