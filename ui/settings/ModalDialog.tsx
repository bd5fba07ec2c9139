// Keyboard focus for a modal view: it moves in on opening, Tab cycles inside, and it goes back
// where it was on closing.
import type { ComponentChildren } from "preact";
import { useEffect, useRef, type MutableRef } from "preact/hooks";

const focusable =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Tab past the last control goes to the first, Shift+Tab before the first to the last. */
function cycleTab(container: HTMLElement, event: KeyboardEvent): void {
  if (event.key !== "Tab") return;
  const items = [...container.querySelectorAll<HTMLElement>(focusable)];
  if (items.length === 0) return;
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  const outside = !(active instanceof Node) || !container.contains(active);
  if (event.shiftKey && (active === first || outside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || outside)) {
    event.preventDefault();
    first.focus();
  }
}

/** Takes the focus into `container` while mounted, unless something inside already has it. */
function useDialogFocus(container: MutableRef<HTMLElement | null>, enabled: boolean): void {
  useEffect(() => {
    if (!enabled) return;
    const before = document.activeElement;
    const element = container.current;
    if (element && !element.contains(document.activeElement)) {
      element.focus({ preventScroll: true });
    }
    return () => {
      if (before instanceof HTMLElement && before.isConnected)
        before.focus({ preventScroll: true });
    };
  }, []);
}

interface ModalDialogProps {
  class: string;
  /** The id of the element that names the dialog. */
  labelledBy: string;
  /** Whether the dialog takes the focus as it opens. */
  takesFocus: boolean;
  children: ComponentChildren;
}

/** A modal dialog's frame: named, focusable, with Tab kept inside. */
export function ModalDialog({
  class: className,
  labelledBy,
  takesFocus,
  children,
}: ModalDialogProps) {
  const frame = useRef<HTMLDivElement>(null);
  useDialogFocus(frame, takesFocus);
  return (
    <div
      ref={frame}
      class={className}
      role="dialog"
      aria-modal="true"
      aria-labelledby={labelledBy}
      tabIndex={-1}
      onKeyDown={(event) => frame.current && cycleTab(frame.current, event)}
    >
      {children}
    </div>
  );
}
