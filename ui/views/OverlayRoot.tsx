// The top of the UI layer: the overlay shell, its show and hide rules, start-up, and what floats
// above the board.
import { useComputed, useSignal } from "@preact/signals";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { onCheckForUpdate } from "../bridge/app";
import { errorText, hostBridge, type HostBridge } from "../bridge/hostBridge";
import { logProblem } from "../bridge/log";
import { onFocusChanged, onRequestHide, onWindowShown, showWindow } from "../bridge/window";
import {
  freeformBackgroundExclusions,
  insidePanelClasses,
  isInsideAny,
} from "../interaction/panels";
import { cancelPointerInteractions, usePointerInteraction } from "../interaction/pointerBinding";
import { boardStore, type BoardStore } from "../model/boardStore";
import { noticeStore, type NoticeStore } from "../model/notices";
import { settingsStore, type LayoutMode, type SettingsStore } from "../model/settings";
import { Onboarding } from "../settings/Onboarding";
import { SettingsPanelState } from "../settings/panelState";
import { SettingsPanel } from "../settings/SettingsPanel";
import { UpdateNotices } from "../model/updateNotices";
import { fontStackFor } from "../settings/fontStack";
import { BoardLayout } from "./BoardLayout";
import { currentPlatform, formatShortcut } from "./formatShortcut";
import { historyKeyAction } from "./historyKeys";
import { playEntrance } from "./entrance";
import { CrossIcon } from "./icons";
import { afterFrames } from "./nextFrame";
import { Notices } from "./Notices";
import { OverlayVisibility } from "./overlayVisibility";
import { UpdateToast } from "./UpdateToast";

export const hintVisibleMs = 3500;
export const welcomeVisibleMs = 5000;
/** The sidebar's width and a gap: notices stand left of it. */
const sidebarClearancePx = 36 + 24;

interface OverlayRootProps {
  bridge?: HostBridge;
  board?: BoardStore;
  settings?: SettingsStore;
  notices?: NoticeStore;
  /** The update notices; by default the page's own, on `bridge`. */
  updates?: UpdateNotices;
  /**
   * Runs at start-up and on the host's "check-for-update"; its failure is ignored here. By default
   * the update notices' own quiet check.
   */
  checkForUpdateQuietly?: () => Promise<void>;
}

export function OverlayRoot({
  bridge = hostBridge,
  board = boardStore,
  settings = settingsStore,
  notices = noticeStore,
  updates: givenUpdates,
  checkForUpdateQuietly: givenCheck,
}: OverlayRootProps) {
  const [overlay] = useState(() => new OverlayVisibility(bridge));
  // Kept while the board is shown, so the panel's tab and a recording survive closing the panel.
  const [panelState] = useState(() => new SettingsPanelState(bridge));
  const [updates] = useState(() => givenUpdates ?? new UpdateNotices(bridge));
  const checkForUpdateQuietly = givenCheck ?? (() => updates.checkForUpdateQuietly());
  const shell = useRef<HTMLDivElement>(null);
  // Signals, so that host events and document listeners registered once read current values.
  const settingsOpen = useSignal(false);
  const onboardingFinished = useSignal(false);
  // The onboarding takes its starting values from the settings, so it waits for them.
  const storesLoaded = useSignal(false);
  const blocked = useComputed(() => board.isEmpty.value && !onboardingFinished.value);
  // A starter board chosen for freeform is drawn in columns for a few frames first, so that its
  // cards take the places the columns give them, as a switch to freeform does.
  const inColumnsFirst = useSignal(false);
  const [hintShown, setHintShown] = useState(true);
  const [welcomeText, setWelcomeText] = useState("");
  const welcomeTimer = useRef<ReturnType<typeof setTimeout>>();

  const { autoDismiss, mode, paddingH, paddingV, shortcut } = settings.value;
  const fontStack = fontStackFor(settings.value);
  const visible = overlay.visibility.value === "visible";
  // The room below the columns, where the hint and the welcome notice stand.
  const bottomBand = { "--bottom-band": `${paddingV}vh` };
  // Room on the left for the sidebar; the onboarding has none and stands centred.
  const paddingLeft = blocked.value ? `${paddingH}vw` : `calc(${paddingH}vw + 48px)`;
  const showShortcut = (accelerator: string) =>
    formatShortcut(accelerator, currentPlatform(bridge.available, navigator.userAgent));
  const hide = () => overlay.hide();
  // Focus loss and background clicks leave the overlay alone while it must stay up.
  const mayDismiss = () => settings.value.autoDismiss && !settingsOpen.value && !blocked.value;
  // A click on the dimmed background: pressed and released off every panel. Mouse presses, so
  // that a press a draggable item consumes (its pointer default prevented) is never seen here. A
  // press on the cover of a hidden board (a show may be waiting for its frame) is none.
  const backgroundClick = usePointerInteraction({
    source: "mouse",
    grab: (event) =>
      overlay.visibility.value !== "visible" || isInsideAny(event.target, insidePanelClasses)
        ? null
        : true,
    releaseCounts: (target) => !isInsideAny(target, insidePanelClasses),
    onClick: () => {
      if (mayDismiss()) hide();
    },
  });

  // Laid out with the class, so that the entrance's first frame is the hidden look. A hide cuts it
  // short in the same commit, and the fade out starts from wherever it had come.
  useLayoutEffect(
    () => (visible && shell.current ? playEntrance(shell.current) : undefined),
    [visible],
  );

  // Whatever the pointer was doing ends with the overlay, and so does a shortcut recording.
  useEffect(() => {
    if (visible) return;
    cancelPointerInteractions();
    panelState.recording.value = false;
  }, [visible]);

  useEffect(() => {
    let ended = false;
    const endings: (() => void)[] = [() => overlay.dispose(), () => updates.dispose()];
    // The overlay works on whatever the check says; the log keeps why it failed.
    const checkQuietly = () =>
      void checkForUpdateQuietly().catch((error: unknown) =>
        logProblem(bridge, `The update check failed: ${errorText(error)}`),
      );
    // The settings keep the keyboard: the window comes back from the save dialog with them open.
    const focusShell = () => {
      if (!settingsOpen.value) shell.current?.focus({ preventScroll: true });
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const action = historyKeyAction(event);
      if (action) {
        event.preventDefault();
        if (action === "undo") board.undo();
        else board.redo();
        return;
      }
      if (event.key !== "Escape") return;
      if (settingsOpen.value) settingsOpen.value = false;
      else overlay.hide();
    };
    // Listened for on the document: the second click of a double click whose first click hid the
    // board lands on the hidden shell's cover, not on what it covers.
    const onDoubleClick = (event: MouseEvent) => {
      const element = shell.current;
      if (settings.value.mode !== "freeform" || !element) return;
      const target = event.target;
      const root = element.parentElement;
      const onFloating =
        target instanceof Node &&
        target !== root &&
        !!root?.contains(target) &&
        !element.contains(target);
      if (onFloating || isInsideAny(target, freeformBackgroundExclusions)) return;
      // The first click may already have started a hide: undo it before the window goes.
      overlay.showNow();
      board.addFreeformCardAt(event.clientX, event.clientY);
    };
    const logged = (what: string) => (error: unknown) =>
      logProblem(bridge, `${what} could not be loaded: ${errorText(error)}`);

    const start = async () => {
      // A store that fails to load leaves its defaults; the overlay must still work.
      await settings.init().catch(logged("The settings"));
      await board.init().catch(logged("The board"));
      if (ended) return;
      storesLoaded.value = true;
      if (bridge.available) {
        await board.offerRecovery();
        if (ended) return;
        // A notice at start (a board kept from the last run, a file set aside) is news the user
        // must see now, not at the next toggle.
        const noticeWaiting = notices.items.value.length > 0;
        if (blocked.value || settings.value.showOnLaunch || noticeWaiting) {
          await showWindow(bridge).catch((error: unknown) =>
            logProblem(bridge, `The window could not be shown: ${errorText(error)}`),
          );
          if (ended) return;
        }
        endings.push(
          onFocusChanged(bridge, (focused) =>
            focused ? overlay.focusGained(focusShell) : overlay.focusLost(mayDismiss()),
          ),
        );
        overlay.startUp(focusShell);
        checkQuietly();
        endings.push(onRequestHide(bridge, () => overlay.hide()));
        endings.push(onWindowShown(bridge, () => overlay.windowShown()));
        endings.push(onCheckForUpdate(bridge, checkQuietly));
      }
      document.addEventListener("keydown", onKeyDown);
      document.addEventListener("dblclick", onDoubleClick);
      endings.push(() => {
        document.removeEventListener("keydown", onKeyDown);
        document.removeEventListener("dblclick", onDoubleClick);
      });
      const hintTimer = setTimeout(() => setHintShown(false), hintVisibleMs);
      endings.push(() => clearTimeout(hintTimer));
    };

    void start();
    return () => {
      ended = true;
      clearTimeout(welcomeTimer.current);
      endings.forEach((end) => end());
    };
  }, []);

  const placeStarterBoard = (chosen: LayoutMode) => {
    if (chosen !== "freeform") return;
    inColumnsFirst.value = true;
    afterFrames(2, 300, () => {
      board.snapshotForFreeform();
      inColumnsFirst.value = false;
    });
  };

  const completeOnboarding = () => {
    onboardingFinished.value = true;
    setWelcomeText(
      `All set! Press ${showShortcut(settings.value.shortcut)} to toggle Kestro anytime.`,
    );
    clearTimeout(welcomeTimer.current);
    welcomeTimer.current = setTimeout(() => setWelcomeText(""), welcomeVisibleMs);
  };

  return (
    <>
      <div
        ref={shell}
        class={visible ? "shell visible" : "shell"}
        aria-hidden={!visible}
        tabIndex={-1}
        style={{
          padding: `${paddingV}vh ${paddingH}vw ${paddingV}vh ${paddingLeft}`,
          fontFamily: fontStack.stack,
          "--font-scale": String(fontStack.scale),
          "--col-gap": "16px",
          "--card-gap": "10px",
          "--card-pad": "14px",
        }}
        onMouseDown={backgroundClick.onMouseDown}
        onClick={backgroundClick.onClick}
      >
        {blocked.value ? (
          storesLoaded.value && (
            <Onboarding
              onCompleted={completeOnboarding}
              onStarterBoard={placeStarterBoard}
              onClose={hide}
              bridge={bridge}
              settings={settings}
              board={board}
            />
          )
        ) : (
          <BoardLayout
            board={board}
            mode={inColumnsFirst.value ? "kanban" : mode}
            onOpenSettings={() => (settingsOpen.value = true)}
          />
        )}
      </div>
      {!autoDismiss && visible && !blocked.value && !settingsOpen.value && (
        <button class="dismiss-btn" aria-label="Close overlay" onClick={hide}>
          <CrossIcon size={20} />
        </button>
      )}
      <SettingsPanel
        open={!blocked.value && settingsOpen.value}
        onClose={() => (settingsOpen.value = false)}
        state={panelState}
        bridge={bridge}
        settings={settings}
        board={board}
      />
      {welcomeText && (
        <div class="welcome-toast" style={bottomBand}>
          {welcomeText}
        </div>
      )}
      <Notices notices={notices} right={`calc(${paddingH}vw + ${sidebarClearancePx}px)`}>
        <UpdateToast updates={updates} />
      </Notices>
      <div
        class={hintShown && !blocked.value ? "hint" : "hint hint-hidden"}
        aria-hidden={!hintShown || blocked.value}
        style={bottomBand}
      >
        <span class="hint-key">{showShortcut(shortcut)}</span> to open Kestro
      </div>
    </>
  );
}
