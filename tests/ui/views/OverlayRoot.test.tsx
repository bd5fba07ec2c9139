import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostBridge } from "../../../ui/bridge/hostBridge";
import { event } from "../../../ui/bridge/protocol";
import type { Settings } from "../../../ui/model/settings";
import type { Board } from "../../../ui/model/types";
import { OverlayRoot } from "../../../ui/views/OverlayRoot";
import { fakeHostWith, makeStores, noHost, storedBoard, windowCommands } from "./fixtures";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** Renders the root and lets its start-up run to the end, frames included. */
async function start(
  bridge: HostBridge,
  stores = makeStores(bridge),
  checkForUpdateQuietly?: () => Promise<void>,
) {
  const boardLoad = vi.spyOn(stores.board, "init");
  const view = render(
    <OverlayRoot
      bridge={bridge}
      board={stores.board}
      settings={stores.settings}
      notices={stores.notices}
      checkForUpdateQuietly={checkForUpdateQuietly}
    />,
  );
  // The stores may load modules on first use, which takes real time: wait for the board's load
  // itself; what follows it runs on promises and the next frame.
  await act(async () => {
    await vi.waitFor(() => expect(boardLoad).toHaveBeenCalled());
    await boardLoad.mock.results[0].value;
  });
  await act(async () => void (await vi.advanceTimersByTimeAsync(20)));
  return { ...stores, ...view, shell: view.container.querySelector<HTMLElement>(".shell")! };
}

/** Starts with a host holding a one-column board and the given settings. */
async function startWithHost(settings: Partial<Settings> = {}, board: Board = storedBoard()) {
  const host = fakeHostWith({ settings, board });
  return { host, ...(await start(host)) };
}

const escape = () => fireEvent.keyDown(document, { key: "Escape" });
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const focus = (host: ReturnType<typeof fakeHostWith>, gained: boolean) =>
  act(() => host.emit(event.windowFocusChanged, gained));

describe("OverlayRoot start-up", () => {
  it.each([
    { case: "an empty board", settings: {}, board: undefined, shows: true },
    { case: "a stored board", settings: {}, board: storedBoard(), shows: false },
    { case: "show on launch", settings: { showOnLaunch: true }, board: storedBoard(), shows: true },
  ])("with $case the window is shown: $shows", async ({ settings, board, shows }) => {
    const host = fakeHostWith({ settings, board });
    await start(host);
    expect(windowCommands(host)).toEqual(shows ? ["cmd_show_window"] : []);
  });

  it("loads the settings and the board, shows the window, subscribes, checks, then listens", async () => {
    const host = fakeHostWith();
    const steps: string[] = [];
    const { invoke, listen } = host;
    host.invoke = ((command: string, args: Record<string, unknown> = {}) => {
      steps.push(`${command} ${args.path ?? ""}`.trim());
      return invoke(command, args);
    }) as typeof host.invoke;
    host.listen = ((event, handler) => {
      steps.push(`listen ${event}`);
      return listen(event, handler);
    }) as typeof host.listen;
    const checkForUpdateQuietly = async () => void steps.push("update check");
    await start(host, makeStores(host), checkForUpdateQuietly);
    const milestones = [
      "store|get settings.json",
      "store|get board.json",
      "cmd_show_window",
      `listen ${event.windowFocusChanged}`,
      "update check",
      "listen request-hide",
      "listen check-for-update",
    ];
    expect(milestones.map((step) => steps.indexOf(step))).toEqual(
      milestones.map((step) => steps.indexOf(step)).sort((a, b) => a - b),
    );
    expect(milestones.every((step) => steps.includes(step))).toBe(true);
  });

  it("fades the shell in on the frame after start-up and fades the hint after 3500 ms", async () => {
    const { shell, container } = await startWithHost();
    expect(shell.classList.contains("visible")).toBe(true);
    expect(document.activeElement).toBe(shell);
    const hint = container.querySelector(".hint")!;
    expect(hint.textContent).toBe("Ctrl+Shift+K to open Kestro");
    expect(hint.classList.contains("hint-hidden")).toBe(false);
    await advance(3500);
    expect(hint.classList.contains("hint-hidden")).toBe(true);
  });

  it("publishes the padding and the look variables on the shell", async () => {
    // Distinct values, so that a swap of the two is seen.
    const { shell } = await startWithHost({ paddingH: 2, paddingV: 5 });
    expect(shell.style.paddingTop).toBe("5vh");
    expect(shell.style.paddingRight).toBe("2vw");
    expect(shell.style.paddingBottom).toBe("5vh");
    expect(shell.style.paddingLeft).toBe("calc(2vw + 48px)");
    expect(shell.style.getPropertyValue("--col-gap")).toBe("16px");
    expect(shell.style.getPropertyValue("--card-gap")).toBe("10px");
    expect(shell.style.getPropertyValue("--card-pad")).toBe("14px");
    expect(shell.style.getPropertyValue("--font-scale")).toBe("1");
  });

  it("runs the quiet update check at start and on the host's request, ignoring failures", async () => {
    const host = fakeHostWith({ board: storedBoard() });
    const check = vi.fn(() => Promise.reject(new Error("offline")));
    await start(host, makeStores(host), check);
    expect(check).toHaveBeenCalledOnce();
    act(() => host.emit("check-for-update", null));
    expect(check).toHaveBeenCalledTimes(2);
  });
});

describe("OverlayRoot failures", () => {
  it("a window command or update check that fails reaches the log, and the overlay goes on", async () => {
    const host = fakeHostWith({ settings: { showOnLaunch: true }, board: storedBoard() });
    for (const command of ["cmd_show_window", "cmd_hide_window"]) {
      host.handle(command, () => {
        throw "The window is gone";
      });
    }
    const { shell } = await start(host, makeStores(host), () =>
      Promise.reject(new Error("offline")),
    );
    await focus(host, true);
    await advance(20);
    escape();
    await advance(500);
    expect(shell.classList.contains("visible")).toBe(false);
    const logged = host.calls
      .filter((call) => call.command === "log|log")
      .map((call) => call.args.message);
    expect(logged).toEqual([
      "The window could not be shown: The window is gone",
      "The update check failed: offline",
      "The window could not be hidden: The window is gone",
    ]);
  });
});

describe("OverlayRoot hide paths", () => {
  it("Escape hides the window once the 350 ms fade is over and drawn", async () => {
    const { host, shell } = await startWithHost();
    escape();
    expect(shell.classList.contains("visible")).toBe(false);
    await advance(349);
    expect(windowCommands(host)).toEqual([]);
    await advance(150);
    expect(windowCommands(host)).toEqual(["cmd_hide_window"]);
  });

  it("request-hide while already hidden sends no second hide command", async () => {
    const { host } = await startWithHost();
    act(() => host.emit("request-hide", null));
    await advance(400);
    act(() => host.emit("request-hide", null));
    await advance(400);
    expect(windowCommands(host)).toEqual(["cmd_hide_window"]);
  });

  it("a focus gain during the fade keeps the window and fades back in", async () => {
    const { host, shell } = await startWithHost();
    escape();
    await advance(200);
    await focus(host, true);
    await advance(20);
    expect(shell.classList.contains("visible")).toBe(true);
    await advance(500);
    expect(windowCommands(host)).toEqual([]);
  });

  it("a show by the host during the fade keeps the window before the focus gain arrives", async () => {
    const { host, shell } = await startWithHost();
    escape();
    await advance(200);
    act(() => host.emit("window-shown", null));
    await advance(500);
    expect(windowCommands(host)).toEqual([]);
    await focus(host, true);
    await advance(20);
    expect(shell.classList.contains("visible")).toBe(true);
  });

  it.each([
    { after: 300, autoDismiss: true, hides: false },
    { after: 500, autoDismiss: true, hides: true },
    { after: 500, autoDismiss: false, hides: false },
  ])("focus lost $after ms after the gain, auto-dismiss $autoDismiss: hides $hides", async (c) => {
    const { host, shell } = await startWithHost({ autoDismiss: c.autoDismiss });
    await focus(host, true);
    await advance(c.after);
    await focus(host, false);
    expect(shell.classList.contains("visible")).toBe(!c.hides);
  });

  it("Escape with the settings open closes them first; the second Escape hides", async () => {
    const { shell } = await startWithHost();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    escape();
    expect(screen.queryByRole("dialog", { name: "Settings" })).toBeNull();
    expect(shell.classList.contains("visible")).toBe(true);
    escape();
    expect(shell.classList.contains("visible")).toBe(false);
  });

  it("focus loss leaves the overlay alone while the settings are open", async () => {
    const { host, shell } = await startWithHost();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    await advance(1000);
    await focus(host, false);
    expect(shell.classList.contains("visible")).toBe(true);
  });
  it("a hide ends a shortcut recording; the next show has the badge again", async () => {
    const { host } = await startWithHost();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    fireEvent.click(screen.getByRole("button", { name: /^Shortcut .*, click to change$/ }));
    expect(screen.getByRole("textbox", { name: "Press the new shortcut" })).toBeTruthy();
    act(() => host.emit("request-hide", null));
    await advance(500);
    await focus(host, true);
    await advance(20);
    expect(screen.queryByRole("textbox", { name: "Press the new shortcut" })).toBeNull();
    expect(screen.getByRole("button", { name: /^Shortcut .*, click to change$/ })).toBeTruthy();
  });

  it("the window coming back (from the save dialog) leaves the keyboard in the open settings", async () => {
    const { host } = await startWithHost();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    const tab = screen.getByRole("tab", { name: "General" });
    tab.focus();
    await advance(1000);
    await focus(host, false);
    await focus(host, true);
    await advance(20);
    expect(document.activeElement).toBe(tab);
  });
});

describe("OverlayRoot background clicks", () => {
  /** A full mouse click whose press and release may land on different elements. */
  function clickFrom(pressOn: Element, releaseOn: Element, clickOn: Element = releaseOn) {
    fireEvent.mouseDown(pressOn);
    fireEvent.mouseUp(releaseOn);
    fireEvent.click(clickOn);
  }

  it("hides on a click on the background, not on a column, a card or the sidebar", async () => {
    const { shell, container } = await startWithHost();
    for (const selector of [".column", ".card", ".sidebar"]) {
      const target = container.querySelector(selector)!;
      clickFrom(target, target);
      expect(shell.classList.contains("visible"), selector).toBe(true);
    }
    clickFrom(shell, shell);
    expect(shell.classList.contains("visible")).toBe(false);
  });

  it("does not hide when the press on the background is released on a column", async () => {
    const { shell, container } = await startWithHost();
    clickFrom(shell, container.querySelector(".column")!, shell);
    expect(shell.classList.contains("visible")).toBe(true);
  });

  it("a background press released off the shell lets no later keyboard click hide", async () => {
    const { shell, container } = await startWithHost();
    fireEvent.mouseDown(shell);
    fireEvent.mouseUp(container.querySelector(".hint")!);
    // Enter on a focused button clicks it, and that click reaches the shell.
    fireEvent.click(container.querySelector("[aria-label='Delete column']")!);
    expect(shell.classList.contains("visible")).toBe(true);
  });

  it("a press on a card that the overlay's hide interrupts opens no editor", async () => {
    const { shell, container, host } = await startWithHost();
    const card = container.querySelector(".card")!;
    fireEvent.pointerDown(card, { clientX: 10, clientY: 10 });
    escape();
    await focus(host, true);
    await advance(20);
    expect(shell.classList.contains("visible")).toBe(true);
    fireEvent.click(card, { clientX: 10, clientY: 10 });
    expect(card.querySelector("textarea")).toBeNull();
  });

  it("a click on the hidden shell's cover while a show waits for its frame keeps the show", async () => {
    const { host, shell } = await startWithHost();
    escape();
    await advance(1000);
    await focus(host, true);
    clickFrom(shell, shell);
    await advance(20);
    expect(shell.classList.contains("visible")).toBe(true);
    await advance(1000);
    expect(windowCommands(host)).toEqual(["cmd_hide_window"]);
  });

  it("with auto-dismiss off, ignores background clicks and offers the close button", async () => {
    const { shell } = await startWithHost({ autoDismiss: false });
    clickFrom(shell, shell);
    expect(shell.classList.contains("visible")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(screen.queryByRole("button", { name: "Close overlay" })).toBeNull();
    escape();
    fireEvent.click(screen.getByRole("button", { name: "Close overlay" }));
    expect(shell.classList.contains("visible")).toBe(false);
  });

  it("in mode freeform, a double click on empty space adds a card there and keeps the overlay", async () => {
    const { host, shell, board } = await startWithHost({ mode: "freeform" });
    fireEvent.mouseDown(shell);
    fireEvent.click(shell);
    fireEvent.mouseDown(shell);
    fireEvent.click(shell);
    fireEvent.dblClick(shell, { clientX: 40, clientY: 30 });
    expect(shell.classList.contains("visible")).toBe(true);
    expect(board.cards).toHaveLength(2);
    await advance(1000);
    expect(windowCommands(host)).toEqual([]);
  });

  it.each([".column-header", ".sidebar"])(
    "in mode freeform, a double click on %s is no background double click",
    async (selector) => {
      const { container, board } = await startWithHost({ mode: "freeform" });
      fireEvent.dblClick(container.querySelector(selector)!, { clientX: 40, clientY: 30 });
      expect(board.cards).toHaveLength(1);
    },
  );

  it("in mode kanban, a background double click adds nothing", async () => {
    const { shell, board } = await startWithHost();
    fireEvent.dblClick(shell);
    expect(board.cards).toHaveLength(1);
  });
});

describe("OverlayRoot while the board is empty", () => {
  it("blocks focus loss, background clicks, the close button and the hint; Escape still hides", async () => {
    const host = fakeHostWith({ settings: { autoDismiss: false } });
    const { shell, container } = await start(host);
    await act(() => host.emit(event.windowFocusChanged, false));
    expect(container.querySelector(".onboarding")).not.toBeNull();
    expect(container.querySelector(".hint")!.classList.contains("hint-hidden")).toBe(true);
    expect(screen.queryByRole("button", { name: "Close overlay" })).toBeNull();
    fireEvent.mouseDown(shell);
    fireEvent.click(shell);
    expect(shell.classList.contains("visible")).toBe(true);
    escape();
    expect(shell.classList.contains("visible")).toBe(false);
  });

  it("after the onboarding shows the board and a welcome toast for 5 s", async () => {
    const host = fakeHostWith();
    const { container } = await start(host);
    await advance(1000);
    await focus(host, false);
    fireEvent.click(screen.getByRole("button", { name: /Blank Board/ }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Finish" }));
    await advance(0);
    expect(container.querySelector(".board-layout")).not.toBeNull();
    expect(container.querySelector(".welcome-toast")!.textContent).toBe(
      "All set! Press Ctrl+Shift+K to toggle Kestro anytime.",
    );
    await advance(5000);
    expect(container.querySelector(".welcome-toast")).toBeNull();
  });
  it("the onboarding starts from the stored settings, and an untouched Finish changes none", async () => {
    const stored: Partial<Settings> = {
      shortcut: "CommandOrControl+Alt+J",
      fontFamily: "custom",
      customFontName: "Inter",
      mode: "freeform",
      defaultFontSize: "large",
      monitorName: "HDMI-1",
    };
    const host = fakeHostWith({ settings: stored, board: { columns: [], cards: [] } });
    host.handle("change_shortcut", () => null);
    host.handle("cmd_set_preferred_monitor", () => null);
    host.handle("cmd_get_monitors", () => [
      { name: "HDMI-1", width: 1920, height: 1080 },
      { name: "eDP-1", width: 1280, height: 800 },
    ]);
    // The onboarding draws while the settings are still loading, as in the real start-up.
    const { settings } = await start(host);
    const callsAtStart = host.calls.length;
    const pressed = (name: string | RegExp) =>
      screen.getByRole("button", { name }).getAttribute("aria-pressed");
    expect(pressed("Freeform Drag cards anywhere")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: /Blank Board/ }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    await advance(0);
    expect(screen.getByRole("button", { name: /Ctrl\+Alt\+J/ })).not.toBeNull();
    expect(pressed("Large")).toBe("true");
    expect(pressed(/^HDMI-1/)).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Finish" }));
    await advance(500);
    expect(settings.value).toMatchObject(stored);
    const sent = host.calls.slice(callsAtStart).map((call) => call.command);
    expect(sent).not.toContain("change_shortcut");
    expect(sent).not.toContain("cmd_set_preferred_monitor");
    expect(
      host.calls
        .slice(callsAtStart)
        .filter((call) => call.command === "store|set" && call.args.path === "settings.json"),
    ).toEqual([]);
  });

  it("the onboarding's close button hides the overlay; the next show has the same step and choices", async () => {
    const host = fakeHostWith();
    host.handle("cmd_get_monitors", () => []);
    const { shell } = await start(host);
    fireEvent.click(screen.getByRole("button", { name: /Personal/ }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Mono" }));
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(shell.classList.contains("visible")).toBe(false);
    await advance(500);
    expect(windowCommands(host).at(-1)).toBe("cmd_hide_window");
    await focus(host, true);
    await advance(20);
    expect(shell.classList.contains("visible")).toBe(true);
    expect(screen.getByRole("button", { name: "Mono" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.getByRole("button", { name: /Personal/ }).getAttribute("aria-pressed")).toBe(
      "true",
    );
  });
});

describe("OverlayRoot notices", () => {
  it("a failing save stands in the notices, naming the error and the file, until a save works", async () => {
    const { host, board, container } = await startWithHost();
    host.handle("store|save", () => {
      throw "Read-only file system (os error 30)";
    });
    act(() => board.updateCard("k1", { content: "typed" }));
    await advance(400);
    const notice = () => container.querySelector(".notices .notice.error");
    expect(notice()!.textContent).toBe(
      "Changes not saved to board.json: Read-only file system (os error 30). Kestro keeps them and tries again.",
    );
    await advance(10_000);
    expect(notice()).not.toBeNull();
    host.handle("store|save", () => null);
    await advance(30_000);
    expect(notice()).toBeNull();
  });

  it("offers the board kept at the last exit; Restore puts it on screen", async () => {
    const kept = storedBoard();
    kept.cards[0].content = "kept at exit";
    const host = fakeHostWith({ board: storedBoard() });
    host.handle("cmd_read_recovery", () => ({
      path: "/state/recovery/board.json",
      contents: JSON.stringify(kept),
    }));
    host.handle("cmd_discard_recovery", () => null);
    const { container } = await start(host);
    await advance(0);
    expect(container.querySelector(".notices .notice")!.textContent).toContain(
      "/state/recovery/board.json",
    );
    // The offer is news: the overlay shows at start although the board is not empty.
    expect(windowCommands(host)).toEqual(["cmd_show_window"]);
    fireEvent.click(screen.getByRole("button", { name: "Restore" }));
    await advance(0);
    expect(container.querySelector(".card-content")!.textContent).toBe("kept at exit");
    expect(host.calls.map((call) => call.command)).toContain("cmd_discard_recovery");
    expect(container.querySelector(".notices .notice")).toBeNull();
  });
});

describe("OverlayRoot without a host", () => {
  it("starts visible, calls no command, and Escape only fades the shell", async () => {
    const bridge = noHost();
    const invoke = vi.spyOn(bridge, "invoke");
    const stores = makeStores(bridge);
    stores.storage.setItem("kestro-board", JSON.stringify(storedBoard()));
    const { shell, container } = await start(bridge, stores);
    expect(container.querySelector(".column")).not.toBeNull();
    expect(shell.classList.contains("visible")).toBe(true);
    escape();
    await advance(1000);
    expect(shell.classList.contains("visible")).toBe(false);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("in mode freeform, a double click on the hidden shell's cover shows it and adds a card", async () => {
    const stores = makeStores(noHost());
    stores.storage.setItem("kestro-board", JSON.stringify(storedBoard()));
    stores.storage.setItem("kestro-settings", JSON.stringify({ mode: "freeform" }));
    const { shell, board } = await start(noHost(), stores);
    escape();
    // A hidden shell's cover takes the pointer: the double click lands on the shell itself.
    fireEvent.dblClick(shell, { clientX: 40, clientY: 30 });
    expect(shell.classList.contains("visible")).toBe(true);
    expect(board.cards).toHaveLength(2);
  });
});
