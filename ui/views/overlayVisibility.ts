// The overlay's visibility and the one hide routine every hide path goes through.
import { signal, type ReadonlySignal, type Signal } from "@preact/signals";
import { errorText, type HostBridge } from "../bridge/hostBridge";
import { logProblem } from "../bridge/log";
import { hideWindow } from "../bridge/window";
import { afterFrames, nextFrame } from "./nextFrame";

export type Visibility = "hidden" | "visible";

/** Equals the shell's transition: the fade's final look is due then. */
export const hideDelayMs = 350;
/**
 * After the fade, the window goes once four more frames have been drawn, so the final look has
 * reached it: a window hidden on a frame from the middle of the fade shows that frame again at
 * its next show. A page whose frames stop coming is hidden after this bound.
 */
export const hideFrameBoundMs = 500;
/** Frames a slow board may need before the last one reaches the window. */
const hideFrames = 4;
/** A focus loss this soon after a gain (or start-up) is the window settling, not the user leaving. */
export const focusLossGuardMs = 400;

export class OverlayVisibility {
  private readonly state: Signal<Visibility>;
  private cancelHideWait: (() => void) | undefined;
  private cancelFrame: (() => void) | undefined;
  private lastFocusTime = 0;

  constructor(private readonly bridge: HostBridge) {
    // Without a host nothing would ever show the page, so it starts visible.
    this.state = signal<Visibility>(bridge.available ? "hidden" : "visible");
  }

  get visibility(): ReadonlySignal<Visibility> {
    return this.state;
  }

  /** Fades the shell out; with a host the window is hidden once the fade is over. */
  hide(): void {
    // A show waiting for its frame counts as shown: dropping the hide would leave the window up
    // with an invisible shell.
    const showing = this.cancelFrame !== undefined;
    if (this.state.value !== "visible" && !showing) return;
    this.cancelShow();
    this.state.value = "hidden";
    if (!this.bridge.available) return;
    this.cancelHide();
    const hideNow = () => {
      this.cancelHideWait = undefined;
      hideWindow(this.bridge).catch((error: unknown) =>
        logProblem(this.bridge, `The window could not be hidden: ${errorText(error)}`),
      );
    };
    const timer = setTimeout(() => {
      this.cancelHideWait = afterFrames(hideFrames, hideFrameBoundMs, hideNow);
    }, hideDelayMs);
    this.cancelHideWait = () => clearTimeout(timer);
  }

  /**
   * The window gained the focus (or start-up shows it): keep the window, give the shell the
   * focus, and fade in on the next frame so the transition starts from the hidden look.
   */
  focusGained(focusShell: () => void): void {
    this.cancelHide();
    this.lastFocusTime = Date.now();
    focusShell();
    this.showOnNextFrame();
  }

  /**
   * Start-up counts as a focus gain (the window may just have been shown): the shell takes the
   * focus and fades in together on the next frame.
   */
  startUp(focusShell: () => void): void {
    this.lastFocusTime = Date.now();
    this.showOnNextFrame(focusShell);
  }

  /** Hides unless the focus came only just now; `mayDismiss` carries the caller's conditions. */
  focusLost(mayDismiss: boolean): void {
    if (!mayDismiss) return;
    if (Date.now() - this.lastFocusTime <= focusLossGuardMs) return;
    this.hide();
  }

  /**
   * The host has just shown the window: a hide still waiting for its fade to end would undo that
   * show. The focus gain that follows fades the shell in.
   */
  windowShown(): void {
    this.cancelHide();
  }

  /** Shows at once and keeps the window (a freeform double click undoing its first click). */
  showNow(): void {
    this.cancelHide();
    this.state.value = "visible";
  }

  dispose(): void {
    this.cancelHide();
    this.cancelShow();
  }

  private showOnNextFrame(beforeShow?: () => void): void {
    this.cancelShow();
    this.cancelFrame = nextFrame(() => {
      this.cancelFrame = undefined;
      beforeShow?.();
      this.state.value = "visible";
    });
  }

  private cancelShow(): void {
    this.cancelFrame?.();
    this.cancelFrame = undefined;
  }

  private cancelHide(): void {
    this.cancelHideWait?.();
    this.cancelHideWait = undefined;
  }
}
