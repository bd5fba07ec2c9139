// The top of the UI layer: the overlay shell, its show and hide rules, start-up, and what floats
// above the board.
import { useComputed, useSignal } from "@preact/signals";
import { useEffect, useRef, useState } from "preact/hooks";
import { onCheckForUpdate } from "../bridge/app";
import { errorText, hostBridge, type HostBridge } from "../bridge/hostBridge";
import { logProblem } from "../bridge/log";
import { onFocusChanged, onRequestHide, showWindow } from "../bridge/window";
import {
  freeformBackgroundExclusions,
  insidePanelClasses,
  isInsideAny,
} from "../interaction/panels";
import { cancelPointerInteractions, usePointerInteraction } from "../interaction/pointerBinding";
import { boardStore, type BoardStore } from "../model/boardStore";
import { noticeStore, type NoticeStore } from "../model/notices";
import { settingsStore, type SettingsStore } from "../model/settings";
import { BoardLayout } from "./BoardLayout";
import { currentPlatform, formatShortcut } from "./formatShortcut";
import { CrossIcon } from "./icons";
import { Notices } from "./Notices";
import { OverlayVisibility } from "./overlayVisibility";
import { OnboardingPlaceholder, SettingsPanelPlaceholder } from "./placeholders";
import "./OverlayRoot.css";

export const hintVisibleMs = 3500;
export const welcomeVisibleMs = 5000;
/** The sidebar's width and a gap: notices stand left of it. */
const sidebarClearancePx = 36 + 24;

// The board's typeface until font selection exists.
const fontStack = {
  stack: '-apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif',
  scale: 1,
};

interface OverlayRootProps {
  bridge?: HostBridge;
  board?: BoardStore;
  settings?: SettingsStore;
  notices?: NoticeStore;
  /** Runs at start-up and on the host's "check-for-update"; its failure is ignored here. */
  checkForUpdateQuietly?: () => Promise<void>;
}

export function OverlayRoot({
  bridge = hostBridge,
  board = boardStore,
  settings = settingsStore,
  notices = noticeStore,
  checkForUpdateQuietly = () => Promise.resolve(),
}: OverlayRootProps) {
  const [overlay] = useState(() => new OverlayVisibility(bridge));
  const shell = useRef<HTMLDivElement>(null);
  // Signals, so that host events and document listeners registered once read current values.
  const settingsOpen = useSignal(false);
  const onboardingFinished = useSignal(false);
  const blocked = useComputed(() => board.isEmpty.value && !onboardingFinished.value);
  const [hintShown, setHintShown] = useState(true);
  const [welcomeText, setWelcomeText] = useState("");
  const welcomeTimer = useRef<ReturnType<typeof setTimeout>>();

  const { autoDismiss, mode, paddingH, paddingV, shortcut } = settings.value;
  const visible = overlay.visibility.value === "visible";
  const showShortcut = (accelerator: string) =>
    formatShortcut(accelerator, currentPlatform(bridge.available, navigator.userAgent));
  const hide = () => overlay.hide();
  // Focus loss and background clicks leave the overlay alone while it must stay up.
  const mayDismiss = () => settings.value.autoDismiss && !settingsOpen.value && !blocked.value;
  // A click on the dimmed background: pressed and released off every panel. Mouse presses, so
  // that a press a draggable item consumes (its pointer default prevented) is never seen here.
  const backgroundClick = usePointerInteraction({
    source: "mouse",
    grab: (event) => (isInsideAny(event.target, insidePanelClasses) ? null : true),
    releaseCounts: (target) => !isInsideAny(target, insidePanelClasses),
    onClick: () => {
      if (mayDismiss()) hide();
    },
  });

  // Whatever the pointer was doing ends with the overlay.
  useEffect(() => {
    if (!visible) cancelPointerInteractions();
  }, [visible]);

  useEffect(() => {
    let ended = false;
    const endings: (() => void)[] = [() => overlay.dispose()];
    const checkQuietly = () => void checkForUpdateQuietly().catch(() => {});
    const focusShell = () => shell.current?.focus({ preventScroll: true });
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (settingsOpen.value) settingsOpen.value = false;
      else overlay.hide();
    };
    // Listened for on the document: a hidden shell lets the pointer through, so the second click
    // of a double click whose first click hid it lands beside the shell.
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
      if (bridge.available) {
        await board.offerRecovery();
        if (ended) return;
        // A notice at start (a board kept from the last run, a file set aside) is news the user
        // must see now, not at the next toggle.
        const noticeWaiting = notices.items.value.length > 0;
        if (blocked.value || settings.value.showOnLaunch || noticeWaiting) {
          await showWindow(bridge).catch(() => {});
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
        tabIndex={-1}
        style={{
          padding: `${paddingV}vh ${paddingH}vw ${paddingV}vh calc(${paddingH}vw + 48px)`,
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
          // The onboarding view takes this place once it exists.
          <OnboardingPlaceholder onCompleted={completeOnboarding} onClose={hide} />
        ) : (
          <BoardLayout
            board={board}
            mode={mode}
            onOpenSettings={() => (settingsOpen.value = true)}
          />
        )}
      </div>
      {!autoDismiss && visible && !blocked.value && !settingsOpen.value && (
        <button class="dismiss-btn" aria-label="Close overlay" onClick={hide}>
          <CrossIcon size={20} />
        </button>
      )}
      {!blocked.value && settingsOpen.value && (
        // The settings panel takes this place once it exists.
        <SettingsPanelPlaceholder onClose={() => (settingsOpen.value = false)} />
      )}
      {welcomeText && <div class="welcome-toast">{welcomeText}</div>}
      <Notices notices={notices} right={`calc(${paddingH}vw + ${sidebarClearancePx}px)`}>
        {/* The update notices (class "update-toast") are drawn here. */}
      </Notices>
      <div class={hintShown && !blocked.value ? "hint" : "hint hint-hidden"}>
        <span class="hint-key">{showShortcut(shortcut)}</span> to open Kestro
      </div>
    </>
  );
}
