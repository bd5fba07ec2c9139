// The DOM side of a pointer interaction: feeds the element's press, click and double click and,
// while a press is under way, the window's moves, releases, pointer cancels and focus loss into
// the state machine, and turns its outputs into the owner's callbacks.
import { useEffect, useRef, useState } from "preact/hooks";
import {
  initialPointerState,
  stepPointer,
  type PointerInput,
  type PointerRules,
  type PointerState,
} from "./pointerMachine";

export interface PointerCallbacks<G> {
  /**
   * Presses come as pointer events by default. "mouse" suits a rule that must not see presses
   * another handler consumed: a pointer press whose default is prevented sends no mouse events.
   */
  source?: "pointer" | "mouse";
  rules?: PointerRules<G>;
  /** What a press takes hold of, or null when the press is not this interaction's. */
  grab?(event: MouseEvent): G | null;
  /** Whether a release on this target still lets a click follow; it must be inside the element. */
  releaseCounts?(target: EventTarget | null): boolean;
  onDragStart?(grab: G, event: MouseEvent): void;
  onDragMove?(grab: G, dx: number, dy: number, event: MouseEvent): void;
  onDrop?(grab: G, dx: number, dy: number, event: MouseEvent): void;
  onClick?(grab: G, event: MouseEvent): void;
  onDoubleClick?(event: MouseEvent): void;
  /** A pointer cancel, the window's focus loss or the overlay's hide ended the press. */
  onCancel?(grab: G, dragging: boolean): void;
}

const active = new Set<PointerInteraction<unknown>>();

/** Cancels every press under way; the overlay calls this when it hides. */
export function cancelPointerInteractions(): void {
  for (const interaction of [...active]) interaction.cancel();
}

const at = (event: MouseEvent) => ({ x: event.clientX, y: event.clientY });

export class PointerInteraction<G> {
  private state: PointerState<G> = initialPointerState();
  private element: Element | null = null;
  private pointerId: number | null = null;
  /** The source whose window events are listened to; null while not listening. */
  private listening: "pointer" | "mouse" | null = null;

  /** `callbacks` is read at every event, so an owner may hand in fresh closures each render. */
  constructor(private readonly callbacks: () => PointerCallbacks<G>) {}

  readonly press = (event: MouseEvent): void => {
    const { grab } = this.callbacks();
    const taken = grab ? grab(event) : (true as G);
    // A press the machine ignores (one during a drag) must not take the drag's pointer over.
    if (this.state.phase === "dragging") return;
    const element = event.currentTarget;
    this.element = element instanceof Element ? element : null;
    this.pointerId = "pointerId" in event ? (event as PointerEvent).pointerId : null;
    this.feed({ kind: "press", at: at(event), time: performance.now(), grab: taken }, event);
  };

  readonly click = (event: MouseEvent): void =>
    this.feed({ kind: "click", at: at(event), time: performance.now() }, event);

  readonly doubleClick = (event: MouseEvent): void =>
    this.feed({ kind: "double-click", at: at(event), time: performance.now() }, event);

  readonly cancel = (event?: Event): void => {
    if (event && "pointerId" in event && !this.ours(event as PointerEvent)) return;
    this.feed({ kind: "cancel", time: performance.now() });
  };

  /** Ends listening, without callbacks: the owner is going away. */
  dispose(): void {
    this.listen(false);
    this.state = initialPointerState();
  }

  private readonly move = (event: MouseEvent) => {
    if (!this.ours(event)) return;
    this.feed({ kind: "move", at: at(event), time: performance.now() }, event);
  };

  private readonly release = (event: MouseEvent) => {
    if (!this.ours(event)) return;
    const { releaseCounts = () => true } = this.callbacks();
    const target = event.target;
    const inside = target instanceof Node && !!this.element?.contains(target);
    const counts = inside && releaseCounts(target);
    this.feed({ kind: "release", at: at(event), time: performance.now(), counts }, event);
  };

  /** Another finger's moves and releases belong to another press. */
  private ours(event: MouseEvent): boolean {
    return !("pointerId" in event) || this.pointerId === event.pointerId;
  }

  private feed(input: PointerInput<G>, event?: MouseEvent): void {
    const callbacks = this.callbacks();
    const { state, outputs } = stepPointer(this.state, input, callbacks.rules ?? {});
    this.state = state;
    this.listen(state.phase === "pointing" || state.phase === "dragging");
    for (const output of outputs) {
      switch (output.kind) {
        case "drag-start":
          this.capture();
          callbacks.onDragStart?.(output.grab, event!);
          break;
        case "drag-move":
          callbacks.onDragMove?.(output.grab, output.dx, output.dy, event!);
          break;
        case "drop":
          callbacks.onDrop?.(output.grab, output.dx, output.dy, event!);
          break;
        case "click":
          callbacks.onClick?.(output.grab, event!);
          break;
        case "double-click":
          callbacks.onDoubleClick?.(event!);
          break;
        case "cancel":
          callbacks.onCancel?.(output.grab, output.dragging);
          break;
      }
    }
  }

  /**
   * A drag keeps its element's pointer until the release, wherever it goes. Only a drag: a
   * captured press would send its click to the element instead of the button pressed in it.
   */
  private capture(): void {
    if (this.pointerId === null || !this.element?.hasPointerCapture) return;
    if (!this.element.hasPointerCapture(this.pointerId)) {
      this.element.setPointerCapture(this.pointerId);
    }
  }

  private listen(on: boolean): void {
    if (on === (this.listening !== null)) return;
    const mouse = (this.listening ?? this.callbacks().source) === "mouse";
    this.listening = on ? (mouse ? "mouse" : "pointer") : null;
    const change = (type: string, listener: EventListener) =>
      on ? window.addEventListener(type, listener) : window.removeEventListener(type, listener);
    change("blur", this.cancel);
    change(mouse ? "mousemove" : "pointermove", this.move as EventListener);
    change(mouse ? "mouseup" : "pointerup", this.release as EventListener);
    if (!mouse) change("pointercancel", this.cancel);
    if (on) active.add(this as PointerInteraction<unknown>);
    else active.delete(this as PointerInteraction<unknown>);
  }
}

export interface PointerHandlers {
  onPointerDown?: (event: PointerEvent) => void;
  onMouseDown?: (event: MouseEvent) => void;
  onClick: (event: MouseEvent) => void;
  onDblClick: (event: MouseEvent) => void;
}

/** One interaction for the element the returned handlers are spread on. */
export function usePointerInteraction<G = true>(callbacks: PointerCallbacks<G>): PointerHandlers {
  const latest = useRef(callbacks);
  latest.current = callbacks;
  const [interaction] = useState(() => new PointerInteraction<G>(() => latest.current));
  useEffect(() => () => interaction.dispose(), [interaction]);
  const clicks = { onClick: interaction.click, onDblClick: interaction.doubleClick };
  return callbacks.source === "mouse"
    ? { onMouseDown: interaction.press, ...clicks }
    : { onPointerDown: interaction.press, ...clicks };
}
