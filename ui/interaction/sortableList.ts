// Lists whose items are picked up by pointer and carried over any list of the same kind. The
// owner draws the items (each item's root element marked with `sortableItemAttribute`) and the
// placeholder; this side listens to presses, draws the floating copy and tells the owners what to
// show. Measuring is in sortableGeometry, moves by keys in sortableKeys.
import { useEffect, useRef, useState } from "preact/hooks";
import type { Rect } from "../model/geometry";
import { longestAxis, type Point } from "./pointerMachine";
import { PointerInteraction } from "./pointerBinding";
import { describedBy } from "./sortableAnnouncer";
import {
  clip,
  entryRects,
  layoutOf,
  listAt,
  nextSlot,
  rectOf,
  scrollTowardsEdge,
  viewport,
} from "./sortableGeometry";
import { dropIndex } from "./sortableIndex";
import { clickPicksUp, forgetClickPickUp, keyDown, notePress } from "./sortableKeys";
import {
  drag,
  endedForAll,
  itemElements,
  lists,
  send,
  sortableItemAttribute,
  type SortableListHandle,
} from "./sortableLists";
import type { Entry, Identified } from "./sortableMoves";

export type { Entry, Identified };
export { sortableItemAttribute };

export const dropAnimationMs = 200;
/** Hit-testing runs this often during a drag: a little slower than the drop glide. */
export const trackingMs = Math.round(dropAnimationMs * 1.07);
export const dragThresholdPx = 3;
/** A tracking check is skipped while the copy moved less than this along both axes. */
export const trackingSlopPx = 10;

export interface SortableOptions<T extends Identified> {
  /** Items move only between lists of the same kind. */
  kind: string;
  /** What the list shows now, the placeholder included. */
  items: readonly Entry<T>[];
  /** Read at every press, so a press may enable its own list on the way up. */
  enabled(): boolean;
  /** Cards float centred on the pointer; columns keep the point they were grabbed at. */
  centreCopy: boolean;
  onPreview(items: Entry<T>[]): void;
  onDrop(items: Entry<T>[]): void;
  /** Every list of the kind hears that a drag ended, also one the placeholder only passed. */
  onDragEnd?(): void;
}

/** What a press took hold of. */
interface Grab {
  list: SortableListHandle;
  item: HTMLElement;
  pointerId: number;
  /** The press, in window pixels. */
  at: Point;
}

/** The DOM side of the drag under way. */
interface Flight {
  kind: string;
  copy: HTMLElement;
  /** The pointer's movement since the press. */
  moved: Point;
  /** The copy's place without that movement. */
  base: Rect;
  lastChecked: Point | null;
  scrolled: boolean;
  remembered: Map<SortableListHandle, Map<number, Rect>>;
  timer: ReturnType<typeof setInterval>;
  frame: number;
  lockedList: HTMLElement;
}

let flight: Flight | null = null;
/** Ends the glide under way at once: a new press does not wait for it. */
let landing: (() => void) | null = null;
/** The press being watched or dragged. */
let currentGrab: Grab | null = null;

/** Presses on these inside an item stay theirs. */
const controlSelector =
  "button, input, textarea, select, .card-editor, [contenteditable]:not([contenteditable='false'])";

function setDocumentState(state: "dragging" | "dropping" | null): void {
  const classes = document.documentElement.classList;
  classes.toggle("sortable-dragging", state === "dragging");
  classes.toggle("sortable-dropping", state === "dropping");
}

/** A floating image of the item, with the look it inherits written onto it. */
function makeCopy(item: HTMLElement, rect: Rect): HTMLElement {
  const copy = item.cloneNode(true) as HTMLElement;
  for (const element of [copy, ...copy.querySelectorAll("*")]) {
    for (const name of ["data-card-id", "data-column-id", "id", sortableItemAttribute]) {
      element.removeAttribute(name);
    }
  }
  const look = getComputedStyle(item);
  const style = copy.style;
  for (const name of ["--font-scale", "--card-pad", "--card-gap", "--col-gap"]) {
    const value = look.getPropertyValue(name);
    if (value) style.setProperty(name, value);
  }
  Object.assign(style, {
    position: "fixed",
    margin: "0",
    left: `${rect.left}px`,
    top: `${rect.top}px`,
    width: `${rect.right - rect.left}px`,
    height: `${rect.bottom - rect.top}px`,
    minWidth: "0",
    minHeight: "0",
    zIndex: "9999",
    pointerEvents: "none",
    cursor: "grabbing",
    fontFamily: look.fontFamily,
    color: look.color,
    transition: "left 0.2s ease, top 0.2s ease, background-color 0.2s ease, opacity 0.2s ease",
  });
  copy.classList.add("sortable-copy");
  copy.setAttribute("aria-hidden", "true");
  copy.inert = true;
  document.body.append(copy);
  return copy;
}

function placeCopy(current: Flight): void {
  const { copy, base, moved } = current;
  copy.style.left = `${base.left}px`;
  copy.style.top = `${base.top}px`;
  copy.style.width = `${base.right - base.left}px`;
  copy.style.height = `${base.bottom - base.top}px`;
  copy.style.transform = `translate(${moved.x}px, ${moved.y}px)`;
}

function placeholderElement(list: SortableListHandle): HTMLElement | undefined {
  const index = drag.placeholderIndex(list);
  return index < 0 ? undefined : itemElements(list)[index];
}

function startFlight(grab: Grab): void {
  const rect = rectOf(grab.item);
  const options = grab.list.options();
  const lockedList = grab.list.element!;
  const size = rectOf(lockedList);
  lockedList.style.minWidth = `${size.right - size.left}px`;
  lockedList.style.minHeight = `${size.bottom - size.top}px`;
  const copy = makeCopy(grab.item, rect);
  const current: Flight = {
    kind: options.kind,
    copy,
    moved: { x: 0, y: 0 },
    base: rect,
    lastChecked: null,
    scrolled: false,
    remembered: new Map(),
    timer: setInterval(() => track(current), trackingMs),
    frame: requestAnimationFrame(() => autoScroll(current)),
    lockedList,
  };
  flight = current;
  window.addEventListener("keydown", cancelOnEscape, true);
  // The placeholder takes the item's place before anything is measured.
  send(drag.start());
  setDocumentState("dragging");
  requestAnimationFrame(() => {
    if (flight !== current) return;
    copy.style.transition += ", width 0.2s ease, height 0.2s ease";
    if (options.centreCopy) {
      const width = rect.right - rect.left;
      const height = rect.bottom - rect.top;
      current.base = {
        left: grab.at.x - width / 2,
        top: grab.at.y - height / 2,
        right: grab.at.x + width / 2,
        bottom: grab.at.y + height / 2,
      };
      placeCopy(current);
    }
  });
  setTimeout(() => track(current), 0);
}

/** The tracked point: the copy's centre. */
function trackedPoint(current: Flight): Point {
  const { left, top, right, bottom } = current.copy.getBoundingClientRect();
  return { x: (left + right) / 2, y: (top + bottom) / 2 };
}

function pointer(current: Flight, grab: Grab): Point {
  return { x: grab.at.x + current.moved.x, y: grab.at.y + current.moved.y };
}

function track(current: Flight): void {
  if (flight !== current || drag.phase !== "dragging") return;
  const point = trackedPoint(current);
  const last = current.lastChecked;
  const still =
    last &&
    Math.abs(point.x - last.x) < trackingSlopPx &&
    Math.abs(point.y - last.y) < trackingSlopPx;
  if (still && !current.scrolled) return;
  current.lastChecked = point;
  current.scrolled = false;

  const copyRect = current.copy.getBoundingClientRect();
  if (!clip(copyRect, viewport())) {
    endFlight();
    return;
  }

  hitTest(current, point);
  // The copy takes the size of the slot it would land in, once that slot is drawn.
  requestAnimationFrame(() => fitCopyToSlot(current));
}

/** Moves the placeholder to where the point says. */
function hitTest(current: Flight, point: Point): void {
  const holder = drag.holder;
  const held = holder && placeholderElement(holder);
  if (held) remembered(current, holder).set(drag.placeholderIndex(holder), rectOf(held));

  const list = listAt(current.kind, point);
  // The slots a list gave the placeholder mean nothing once it has left that list.
  if (holder && list !== holder) current.remembered.delete(holder);
  if (!list) {
    send(drag.moveToNone());
  } else {
    const elements = itemElements(list);
    const visible = clip(rectOf(list.element!), viewport());
    const layout = layoutOf(list.element!);
    const index = dropIndex(point, {
      entries: entryRects(elements, layout, point, visible),
      placeholder: drag.placeholderIndex(list),
      next: nextSlot(elements, layout),
      remembered: remembered(current, list),
    });
    if (index !== null) send(drag.moveTo(list, index));
  }
}

function remembered(current: Flight, list: SortableListHandle): Map<number, Rect> {
  let rects = current.remembered.get(list);
  if (!rects) current.remembered.set(list, (rects = new Map()));
  return rects;
}

function fitCopyToSlot(current: Flight): void {
  if (flight !== current || drag.phase !== "dragging" || !currentGrab) return;
  const slot = placeholderElement(drag.holder!);
  if (!slot) return;
  const target = rectOf(slot);
  const { base } = current;
  const width = target.right - target.left;
  const height = target.bottom - target.top;
  const oldWidth = base.right - base.left;
  const oldHeight = base.bottom - base.top;
  if (Math.abs(width - oldWidth) < 0.5 && Math.abs(height - oldHeight) < 0.5) return;
  // The pointer keeps its relative place inside the copy.
  const at = pointer(current, currentGrab);
  const rx = (at.x - current.moved.x - base.left) / oldWidth;
  const ry = (at.y - current.moved.y - base.top) / oldHeight;
  const left = at.x - current.moved.x - rx * width;
  const top = at.y - current.moved.y - ry * height;
  current.base = { left, top, right: left + width, bottom: top + height };
  placeCopy(current);
}

/** Scrolls, on every frame, the scrolling element under the pointer whose edge it is near. */
function autoScroll(current: Flight): void {
  if (flight !== current || drag.phase !== "dragging") return;
  current.frame = requestAnimationFrame(() => autoScroll(current));
  if (!currentGrab) return;
  const at = pointer(current, currentGrab);
  for (const list of lists) {
    if (list.options().kind !== current.kind || !list.element) continue;
    for (let element: HTMLElement | null = list.element; element; element = element.parentElement) {
      if (scrollTowardsEdge(element, at)) {
        current.scrolled = true;
        current.remembered.delete(list);
        return;
      }
    }
  }
}

/** Escape during a drag puts the item back where it came from; only the next one hides. */
function cancelOnEscape(event: KeyboardEvent): void {
  if (event.key !== "Escape" || drag.phase !== "dragging") return;
  event.preventDefault();
  event.stopPropagation();
  send(drag.moveToNone());
  endFlight();
}

/** The release (or whatever stands for it): the copy glides into the slot, then the lists hear. */
function endFlight(): void {
  const current = flight;
  if (!current || drag.phase !== "dragging") return;
  window.removeEventListener("keydown", cancelOnEscape, true);
  clearInterval(current.timer);
  cancelAnimationFrame(current.frame);
  const target = drag.drop();
  setDocumentState("dropping");
  current.copy.style.cursor = "grab";
  // Measured once the last move of the placeholder is drawn.
  requestAnimationFrame(() => {
    const slot = target && itemElements(target.list)[target.index];
    if (!slot) return;
    const rect = rectOf(slot);
    current.base = {
      left: rect.left - current.moved.x,
      top: rect.top - current.moved.y,
      right: rect.right - current.moved.x,
      bottom: rect.bottom - current.moved.y,
    };
    placeCopy(current);
  });
  const land = () => {
    clearTimeout(timer);
    landing = null;
    current.lockedList.style.minWidth = "";
    current.lockedList.style.minHeight = "";
    flight = null;
    currentGrab = null;
    setDocumentState(null);
    send(drag.finish());
    current.copy.remove();
    endedForAll(current.kind);
  };
  const timer = setTimeout(land, dropAnimationMs);
  landing = land;
}

function grabOf(list: SortableListHandle, event: PointerEvent): Grab | null {
  const element = list.element;
  const target = event.target;
  if (!element || !(target instanceof Element)) return null;
  if (event.pointerType !== "touch" && event.button !== 0) return null;
  if (drag.phase !== "idle" || !list.options().enabled()) return null;
  const item = target.closest(`[${sortableItemAttribute}]`);
  if (!(item instanceof HTMLElement) || item.parentElement !== element) return null;
  const control = target.closest(controlSelector);
  if (control && item.contains(control)) return null;
  return { list, item, pointerId: event.pointerId, at: { x: event.clientX, y: event.clientY } };
}

const pointerCallbacks = {
  rules: { startsDrag: (dx: number, dy: number) => longestAxis(dx, dy) >= dragThresholdPx },
  grab: () => currentGrab,
  onDragStart: (grab: Grab) => {
    forgetClickPickUp();
    // The pressed item keeps the pointer, so a small drag still ends in a click on it.
    if (grab.item.isConnected && grab.item.setPointerCapture) {
      try {
        grab.item.setPointerCapture(grab.pointerId);
      } catch {
        // The pointer is gone already; the window's listeners carry the drag.
      }
    }
    startFlight(grab);
  },
  onDragMove: (_grab: Grab, dx: number, dy: number) => {
    const current = flight;
    if (!current || drag.phase !== "dragging") return;
    current.moved = { x: dx, y: dy };
    current.copy.style.transform = `translate(${dx}px, ${dy}px)`;
  },
  onDrop: () => {
    // Tracking runs on a timer; the item lands where it was let go.
    if (flight && drag.phase === "dragging") hitTest(flight, trackedPoint(flight));
    endFlight();
  },
  onCancel: (_grab: Grab, dragging: boolean) => {
    if (dragging) endFlight();
    else {
      drag.unwatch();
      currentGrab = null;
    }
  },
};

export interface SortableList {
  /** For the list element. */
  props: {
    ref: (element: HTMLElement | null) => void;
    onPointerDown: (event: PointerEvent) => void;
    onDragStart: (event: DragEvent) => void;
    onKeyDown: (event: KeyboardEvent) => void;
    onClickCapture: (event: MouseEvent) => void;
    /** Enabled lists are Tab stops, as their items are. */
    tabIndex: number;
    "aria-describedby": string;
  };
  /** Classes for the list element: items of an enabled list show the grab cursor. */
  className: string;
}

/** A press released before the threshold leaves nothing watched. */
function unwatchAtRelease(): void {
  const release = () => {
    window.removeEventListener("pointerup", release, true);
    window.removeEventListener("pointercancel", release, true);
    if (drag.phase !== "watching") return;
    drag.unwatch();
    currentGrab = null;
  };
  window.addEventListener("pointerup", release, true);
  window.addEventListener("pointercancel", release, true);
}

/** Makes the element the returned props are spread on a sortable list. */
export function useSortableList<T extends Identified>(options: SortableOptions<T>): SortableList {
  const latest = useRef(options);
  latest.current = options;
  const [list] = useState<SortableListHandle>(() => ({
    element: null,
    options: () => latest.current as unknown as SortableOptions<Identified>,
  }));
  const [interaction] = useState(() => new PointerInteraction<Grab>(() => pointerCallbacks));
  useEffect(() => {
    lists.add(list);
    return () => {
      lists.delete(list);
      interaction.dispose();
    };
  }, [list, interaction]);

  return {
    props: {
      ref: (element) => (list.element = element),
      onPointerDown: (event) => {
        landing?.();
        const grab = grabOf(list, event);
        if (!grab) return;
        // The press is ours: no focus change, no text selection, and no one further up sees it.
        event.preventDefault();
        event.stopPropagation();
        notePress(event, grab.item);
        if (!drag.watch(list, itemElements(list).indexOf(grab.item))) return;
        currentGrab = grab;
        interaction.press(event);
        unwatchAtRelease();
      },
      // Never the web view's own drag of an item or its text.
      onDragStart: (event) => event.preventDefault(),
      onKeyDown: (event) => keyDown(list, event),
      onClickCapture: (event) => clickPicksUp(list, event),
      // A disabled list (the columns row between grip presses) would be a stop that does nothing.
      tabIndex: options.enabled() ? 0 : -1,
      "aria-describedby": describedBy(options.enabled()),
    },
    className: `sortable-list ${options.enabled() ? "sortable-enabled" : "sortable-disabled"}`,
  };
}
