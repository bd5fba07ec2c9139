// Moves by keys. The held item stays itself (no placeholder, no copy); every step is a drop. A
// press elsewhere puts it down, and the click of a press on another item picks that one up.
import { rectOf } from "./sortableGeometry";
import { announce, announcements } from "./sortableAnnouncer";
import {
  drag,
  endedForAll,
  itemElements,
  listsOfKind,
  send,
  sortableItemAttribute,
  type SortableListHandle,
} from "./sortableLists";

/** The press that put an item held by keys down. */
let putDownBy: Event | null = null;
/** The item that press took hold of: a click on it picks it up in turn, unless it dragged. */
let pickUpOnClick: HTMLElement | null = null;

/** A press took hold of `item`: when that press put a held item down, its click picks `item` up. */
export function notePress(event: Event, item: HTMLElement): void {
  pickUpOnClick = putDownBy === event ? item : null;
  putDownBy = null;
}

/** A press that dragged picks nothing up at its click. */
export function forgetClickPickUp(): void {
  pickUpOnClick = null;
}

const nameOf = (element: Element | null | undefined) => element?.getAttribute("aria-label") ?? "";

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
export function clickPicksUp(list: SortableListHandle, event: MouseEvent): void {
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

export function keyDown(list: SortableListHandle, event: KeyboardEvent): void {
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
