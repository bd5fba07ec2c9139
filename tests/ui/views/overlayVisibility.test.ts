import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OverlayVisibility } from "../../../ui/views/overlayVisibility";
import { fakeHostWith, noHost, windowCommands } from "./fixtures";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** An overlay that has been shown by a focus gain, with the frame drawn. */
function shownOverlay() {
  const host = fakeHostWith();
  const overlay = new OverlayVisibility(host);
  overlay.focusGained(() => {});
  vi.advanceTimersToNextFrame();
  return { host, overlay };
}

describe("OverlayVisibility", () => {
  it("fades at once and hides the window once the fade's final look is drawn", async () => {
    const { host, overlay } = shownOverlay();
    overlay.hide();
    expect(overlay.visibility.value).toBe("hidden");
    await vi.advanceTimersByTimeAsync(350);
    for (let frame = 0; frame < 3; frame++) vi.advanceTimersToNextFrame();
    expect(windowCommands(host)).toEqual([]);
    vi.advanceTimersToNextFrame();
    await vi.advanceTimersByTimeAsync(0);
    expect(windowCommands(host)).toEqual(["cmd_hide_window"]);
  });

  it("hides the window after the bound when no frame is drawn", async () => {
    const { host, overlay } = shownOverlay();
    const frames = vi.spyOn(globalThis, "requestAnimationFrame").mockImplementation(() => 0);
    try {
      overlay.hide();
      await vi.advanceTimersByTimeAsync(350 + 499);
      expect(windowCommands(host)).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(windowCommands(host)).toEqual(["cmd_hide_window"]);
    } finally {
      frames.mockRestore();
    }
  });

  it("sends one hide command however often hiding is asked for", async () => {
    const { host, overlay } = shownOverlay();
    overlay.hide();
    await vi.advanceTimersByTimeAsync(100);
    overlay.hide();
    await vi.advanceTimersByTimeAsync(1000);
    overlay.hide();
    await vi.advanceTimersByTimeAsync(1000);
    expect(windowCommands(host)).toEqual(["cmd_hide_window"]);
  });

  it("keeps the window when the focus comes back during the fade, and fades in on the next frame", async () => {
    const { host, overlay } = shownOverlay();
    overlay.hide();
    await vi.advanceTimersByTimeAsync(200);
    const focusShell = vi.fn();
    overlay.focusGained(focusShell);
    expect(focusShell).toHaveBeenCalledOnce();
    expect(overlay.visibility.value).toBe("hidden");
    vi.advanceTimersToNextFrame();
    expect(overlay.visibility.value).toBe("visible");
    await vi.advanceTimersByTimeAsync(1000);
    expect(windowCommands(host)).toEqual([]);
  });

  it.each([
    { after: 300, mayDismiss: true, hides: false },
    { after: 400, mayDismiss: true, hides: false },
    { after: 500, mayDismiss: true, hides: true },
    { after: 500, mayDismiss: false, hides: false },
  ])("a focus loss $after ms after the gain (may dismiss: $mayDismiss) hides: $hides", (c) => {
    const { overlay } = shownOverlay();
    vi.advanceTimersByTime(c.after - 16);
    overlay.focusLost(c.mayDismiss);
    expect(overlay.visibility.value).toBe(c.hides ? "hidden" : "visible");
  });

  it("at start-up focuses the shell with the fade-in and guards the first 400 ms", () => {
    const overlay = new OverlayVisibility(fakeHostWith());
    const focusShell = vi.fn();
    overlay.startUp(focusShell);
    expect(focusShell).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(focusShell).toHaveBeenCalledOnce();
    expect(overlay.visibility.value).toBe("visible");
    vi.advanceTimersByTime(300);
    overlay.focusLost(true);
    expect(overlay.visibility.value).toBe("visible");
    vi.advanceTimersByTime(200);
    overlay.focusLost(true);
    expect(overlay.visibility.value).toBe("hidden");
  });

  it("hides a shell whose show still waits for its frame", async () => {
    const host = fakeHostWith();
    const overlay = new OverlayVisibility(host);
    overlay.focusGained(() => {});
    overlay.hide();
    vi.advanceTimersToNextFrame();
    expect(overlay.visibility.value).toBe("hidden");
    await vi.advanceTimersByTimeAsync(500);
    expect(windowCommands(host)).toEqual(["cmd_hide_window"]);
  });

  it("without a host starts visible and hiding only changes the look", async () => {
    const bridge = noHost();
    const invoke = vi.spyOn(bridge, "invoke");
    const overlay = new OverlayVisibility(bridge);
    expect(overlay.visibility.value).toBe("visible");
    overlay.hide();
    expect(overlay.visibility.value).toBe("hidden");
    await vi.advanceTimersByTimeAsync(1000);
    expect(invoke).not.toHaveBeenCalled();
    overlay.showNow();
    expect(overlay.visibility.value).toBe("visible");
  });
});
