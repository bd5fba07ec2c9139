// Lists whose items are picked up by pointer and carried over any list of the same kind. The
// owner draws the items (each item's root element marked with `sortableItemAttribute`) and the
// placeholder; this side measures, draws the floating copy and tells the owners what to show.
import { useEffect, useRef, useState } from "preact/hooks";
import type { Rect } from "../model/geometry";
import { longestAxis, type Point } from "./pointerMachine";
import { PointerInteraction } from "./pointerBinding";
import { contains, dropIndex } from "./sortableIndex";
import { SortableDrag, type Entry, type Identified, type Notice } from "./sortableMoves";
import { announce, announcements, describedBy } from "./sortableAnnouncer";
import "./sortableList.css";

export type { Entry, Identified };

/** Marks an item's root element among the list element's children. */
export const sortableItemAttribute = "data-sortable-item";

export const dropAnimationMs = 200;
/** Hit-testing runs this often during a drag: a little slower than the drop glide. */
export const trackingMs = Math.round(dropAnimationMs * 1.07);
export const dragThresholdPx = 3;
/** A tracking check is skipped while the copy moved less than this along both axes. */
export const trackingSlopPx = 10;
/** The band along a scrolling edge that scrolls towards it. */
export const autoScrollBandPx = 30;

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

interface SortableListHandle {
  element: HTMLElement | null;
  options(): SortableOptions<Identified>;
}

/** What a press took hold of. */
interface Grab {
  list: SortableListHandle;
  item: HTMLElement;
  pointerId: number;
  /** The press, in window pixels. */
  at: Point;
}

const lists = new Set<SortableListHandle>();
const drag = new SortableDrag<SortableListHandle, Identified>((list) => list.options().items);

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
/** The press that put an item held by keys down. */
let putDownBy: Event | null = null;
/** The item that press took hold of: a click on it picks it up in turn, unless it dragged. */
let pickUpOnClick: HTMLElement | null = null;

/** Presses on these inside an item stay theirs. */
const controlSelector =
  "button, input, textarea, select, .card-editor, [contenteditable]:not([contenteditable='false'])";

function itemElements(list: SortableListHandle): HTMLElement[] {
  const element = list.element;
  if (!element) return [];
  return [...element.children].filter(
    (child): child is HTMLElement =>
      child instanceof HTMLElement && child.hasAttribute(sortableItemAttribute),
  );
}

const rectOf = (element: Element): Rect => {
  const { left, top, right, bottom } = element.getBoundingClientRect();
  return { left, top, right, bottom };
};

function clip(rect: Rect, to: Rect): Rect | null {
  const clipped = {
    left: Math.max(rect.left, to.left),
    top: Math.max(rect.top, to.top),
    right: Math.min(rect.right, to.right),
    bottom: Math.min(rect.bottom, to.bottom),
  };
  return clipped.left < clipped.right && clipped.top < clipped.bottom ? clipped : null;
}

const viewport = (): Rect => ({
  left: 0,
  top: 0,
  right: window.innerWidth,
  bottom: window.innerHeight,
});

interface ListLayout {
  /** Items side by side in one row (the columns row), else rows of `tracks` items. */
  inRow: boolean;
  tracks: number;
  columnGap: number;
  rowGap: number;
}

function layoutOf(list: HTMLElement): ListLayout {
  const style = getComputedStyle(list);
  return {
    inRow: style.display.includes("flex") && !style.flexDirection.startsWith("column"),
    tracks: style.display.includes("grid")
      ? style.gridTemplateColumns.split(" ").filter(Boolean).length
      : 1,
    columnGap: parseFloat(style.columnGap) || 0,
    rowGap: parseFloat(style.rowGap) || 0,
  };
}

/** Where one more item would go after the last: beside it in a row or a grid row with room, else below. */
function nextSlot(entries: readonly HTMLElement[], layout: ListLayout): Rect | null {
  const lastElement = entries[entries.length - 1];
  if (!lastElement) return null;
  const last = rectOf(lastElement);
  const width = last.right - last.left;
  const height = last.bottom - last.top;
  const { inRow, tracks } = layout;
  if (inRow || (entries.length - 1) % tracks < tracks - 1) {
    const left = last.right + layout.columnGap;
    return { left, top: last.top, right: left + width, bottom: last.bottom };
  }
  const left = tracks > 1 ? rectOf(entries[0]).left : last.left;
  const top = last.bottom + layout.rowGap;
  return { left, top, right: left + width, bottom: top + height };
}

/**
 * The entries' rectangles clipped to `visible`, measured only around the point: items lie in
 * reading order, so a binary search finds the row, and rows farther away can hold neither the
 * point nor the nearest centre. A long list costs a few rectangles, not one per item.
 */
function entryRects(
  entries: readonly HTMLElement[],
  layout: ListLayout,
  point: Point,
  visible: Rect | null,
): (Rect | null)[] {
  const rects: (Rect | null)[] = entries.map(() => null);
  if (!visible) return rects;
  const passed = (rect: Rect) => (layout.inRow ? rect.right <= point.x : rect.bottom <= point.y);
  let low = 0;
  let high = entries.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (passed(rectOf(entries[middle]))) low = middle + 1;
    else high = middle;
  }
  const reach = 2 * layout.tracks;
  const from = Math.max(0, low - reach);
  const to = Math.min(entries.length, low + reach);
  for (let index = from; index < to; index++) rects[index] = clip(rectOf(entries[index]), visible);
  return rects;
}

/** The innermost list of the kind whose visible rectangle holds the point. */
function listAt(kind: string, point: Point): SortableListHandle | null {
  let found: SortableListHandle | null = null;
  for (const list of lists) {
    const element = list.element;
    if (!element || list.options().kind !== kind) continue;
    const visible = clip(rectOf(element), viewport());
    if (!visible || !contains(visible, point)) continue;
    if (!found || found.element!.contains(element)) found = list;
  }
  return found;
}

function send(notices: Notice<SortableListHandle, Identified>[]): void {
  for (const { list, kind, items } of notices) {
    const options = list.options();
    if (kind === "preview") options.onPreview(items);
    else options.onDrop(items);
  }
}

function endedForAll(kind: string): void {
  for (const list of lists) if (list.options().kind === kind) list.options().onDragEnd?.();
}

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

/** Along one axis: by how much a pointer this far from the start and the end edge scrolls. */
const scrollStep = (toStart: number, toEnd: number): number =>
  toEnd < autoScrollBandPx
    ? autoScrollBandPx - toEnd
    : toStart < autoScrollBandPx
      ? toStart - autoScrollBandPx
      : 0;

function scrollTowardsEdge(element: HTMLElement, at: Point): boolean {
  const rect = rectOf(element);
  if (!contains(rect, at)) return false;
  const style = getComputedStyle(element);
  const scrolls = (overflow: string) => overflow === "auto" || overflow === "scroll";
  if (scrolls(style.overflowY) && element.scrollHeight > element.clientHeight) {
    const before = element.scrollTop;
    element.scrollTop += scrollStep(at.y - rect.top, rect.bottom - at.y);
    if (element.scrollTop !== before) return true;
  }
  if (scrolls(style.overflowX) && element.scrollWidth > element.clientWidth) {
    const before = element.scrollLeft;
    element.scrollLeft += scrollStep(at.x - rect.left, rect.right - at.x);
    if (element.scrollLeft !== before) return true;
  }
  return false;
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
    pickUpOnClick = null;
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
        pickUpOnClick = putDownBy === event ? grab.item : null;
        putDownBy = null;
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

// Moves by keys. The held item stays itself (no placeholder, no copy); every step is a drop.

const nameOf = (element: Element | null | undefined) => element?.getAttribute("aria-label") ?? "";

function listsOfKind(kind: string): SortableListHandle[] {
  const found = [...lists].filter((list) => list.element && list.options().kind === kind);
  // In document order, so Tab goes where the focus would.
  return found.sort((a, b) =>
    a.element!.compareDocumentPosition(b.element!) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1,
  );
}

/** Marks the held item lifted, or none once it is put down. */
function markHeld(element: HTMLElement | null): void {
  for (const lifted of document.querySelectorAll(".sortable-held")) {
    if (lifted !== element) lifted.classList.remove("sortable-held");
  }
  element?.classList.add("sortable-held");
}

/** Focuses and marks the held item once its list has drawn it where it now is. */
function focusHeld(): void {
  requestAnimationFrame(() => {
    if (drag.phase !== "holding") return;
    const held = itemElements(drag.holder!)[drag.heldIndex()];
    markHeld(held ?? null);
    held?.focus({ preventScroll: false });
  });
}

function pickUp(list: SortableListHandle, item: HTMLElement): void {
  if (!drag.pickUp(list, itemElements(list).indexOf(item))) return;
  const others = listsOfKind(list.options().kind).length > 1;
  announce(announcements.started(nameOf(item), nameOf(list.element), others));
  markHeld(item);
  window.addEventListener("pointerdown", putDownOnPress, true);
  window.addEventListener("keydown", keepKeysOnHeld, true);
  window.addEventListener("blur", putDown);
}

function putDown(): void {
  if (drag.phase !== "holding") return;
  window.removeEventListener("pointerdown", putDownOnPress, true);
  window.removeEventListener("keydown", keepKeysOnHeld, true);
  window.removeEventListener("blur", putDown);
  const list = drag.holder!;
  const item = itemElements(list)[drag.heldIndex()];
  const kind = list.options().kind;
  send(drag.putDown());
  markHeld(null);
  announce(announcements.stopped(nameOf(item)));
  endedForAll(kind);
}

/** A press anywhere but on the held item puts it down. */
function putDownOnPress(event: Event): void {
  const held = drag.phase === "holding" && itemElements(drag.holder!)[drag.heldIndex()];
  if (held && event.target instanceof Node && held.contains(event.target)) return;
  putDownBy = event;
  putDown();
}

const later = new Set(["ArrowDown", "ArrowRight"]);
const earlier = new Set(["ArrowUp", "ArrowLeft"]);
/** The keys that move or put down a held item; Escape also reaches the overlay. */
const holdingKeys = new Set(["Enter", " ", "Escape", "Tab", ...later, ...earlier]);

/**
 * While an item is held, keys are the move's alone: any other key, or one aimed elsewhere (a
 * control inside the item, say its delete button), brings the focus back to the item and does
 * nothing.
 */
function keepKeysOnHeld(event: KeyboardEvent): void {
  if (drag.phase !== "holding" || event.key === "Escape") return;
  // The held item's element may be redrawn a frame after a step: any item stands for it.
  const onItem =
    event.target instanceof HTMLElement && event.target.hasAttribute(sortableItemAttribute);
  if (onItem && holdingKeys.has(event.key)) return;
  const held = itemElements(drag.holder!)[drag.heldIndex()];
  event.preventDefault();
  event.stopPropagation();
  held?.focus();
}

/**
 * The click that ends a press which put a held item down on another item of an enabled list
 * picks that one up, and does nothing else: a card's editor stays closed.
 */
function clickPicksUp(list: SortableListHandle, event: MouseEvent): void {
  const item = pickUpOnClick;
  // Lists nest (cards in the columns row): the click passes the outer one first.
  if (!item || item.parentElement !== list.element) return;
  pickUpOnClick = null;
  if (!(event.target instanceof Node) || !item.contains(event.target)) return;
  if (!list.options().enabled()) return;
  event.stopPropagation();
  event.preventDefault();
  pickUp(list, item);
  item.focus();
}

function keyDown(list: SortableListHandle, event: KeyboardEvent): void {
  const item = event.target;
  // Keys on a control inside an item are the control's.
  if (!(item instanceof HTMLElement) || item.parentElement !== list.element) return;
  if (!item.hasAttribute(sortableItemAttribute)) return;
  const holding = drag.phase === "holding";
  if (event.key === "Enter" || event.key === " ") {
    if (holding) putDown();
    else if (list.options().enabled()) pickUp(list, item);
    else return;
    event.preventDefault();
    return;
  }
  if (!holding || drag.holder !== list) return;
  if (event.key === "Escape") {
    // Put down here; the overlay still hears the key.
    putDown();
    return;
  }
  const name = nameOf(item);
  const listName = nameOf(list.element);
  if (later.has(event.key) || earlier.has(event.key)) {
    event.preventDefault();
    const notices = drag.step(later.has(event.key) ? 1 : -1);
    if (!notices.length) return;
    send(notices);
    announce(announcements.movedTo(name, drag.heldIndex() + 1, listName));
    focusHeld();
    return;
  }
  if (event.key === "Tab") {
    const all = listsOfKind(list.options().kind);
    const next = all[all.indexOf(list) + (event.shiftKey ? -1 : 1)];
    // The focus never leaves the held item: it would land on a control the next key works.
    event.preventDefault();
    if (!next) {
      announce(announcements.noListBeyond(name, listName, event.shiftKey));
      return;
    }
    const here = rectOf(list.element!);
    const there = rectOf(next.element!);
    const atEnd = there.top < here.top - 0.5 || there.left < here.left - 0.5;
    send(drag.carryTo(next, atEnd));
    const nextName = nameOf(next.element);
    announce(
      atEnd
        ? announcements.movedToEnd(name, nextName)
        : announcements.movedToBeginning(name, nextName),
    );
    focusHeld();
  }
}
