// The shortcut badge and, while recording, the element that takes the next key combination.
import { useEffect, useRef } from "preact/hooks";
import { acceleratorOf } from "./shortcutKeys";
import "./ShortcutRecorder.css";

interface ShortcutRecorderProps {
  /** The accelerator as the user reads it. */
  shown: string;
  recording: boolean;
  onStart: () => void;
  /** Called once with the recorded accelerator; recording has ended by then. */
  onRecorded: (accelerator: string) => void;
  /** Extra class for the badge's size where it stands. */
  class?: string;
}

export function ShortcutRecorder({
  shown,
  recording,
  onStart,
  onRecorded,
  class: extra,
}: ShortcutRecorderProps) {
  const target = useRef<HTMLDivElement>(null);

  // Shown again (the panel reopened) or just switched on: the keys must go here.
  useEffect(() => {
    if (recording) target.current?.focus();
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
        const accelerator = acceleratorOf(event);
        if (accelerator !== null) onRecorded(accelerator);
      }}
    >
      Press keys...
    </div>
  );
}
