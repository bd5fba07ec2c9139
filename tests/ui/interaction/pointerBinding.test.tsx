import { cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  cancelPointerInteractions,
  usePointerInteraction,
  type PointerCallbacks,
} from "../../../ui/interaction/pointerBinding";
import { longestAxis } from "../../../ui/interaction/pointerMachine";

afterEach(cleanup);

/** A box with the interaction on it and a sibling outside it; every callback is recorded. */
function renderBox(extra: Partial<PointerCallbacks<string>> = {}) {
  const seen: string[] = [];
  const callbacks: PointerCallbacks<string> = {
    rules: { startsDrag: (dx, dy) => longestAxis(dx, dy) >= 3 },
    grab: () => "box",
    onDragStart: (grab) => seen.push(`start ${grab}`),
    onDragMove: (_, dx, dy) => seen.push(`move ${dx},${dy}`),
    onDrop: (_, dx, dy) => seen.push(`drop ${dx},${dy}`),
    onClick: () => seen.push("click"),
    onDoubleClick: () => seen.push("double-click"),
    onCancel: (_, dragging) => seen.push(dragging ? "cancel dragging" : "cancel"),
    ...extra,
  };
  function Box() {
    const handlers = usePointerInteraction(callbacks);
    return (
      <div>
        <div class="box" {...handlers}>
          <span class="inner" />
        </div>
        <div class="outside" />
      </div>
    );
  }
  const view = render(<Box />);
  const box = view.container.querySelector(".box")!;
  const outside = view.container.querySelector(".outside")!;
  return { seen, box, outside, view };
}

const at = (x: number, y: number, pointerId = 1) => ({ clientX: x, clientY: y, pointerId });

describe("pointer binding", () => {
  it("follows a drag over the whole window and drops at a release anywhere", () => {
    const { seen, box, outside } = renderBox();
    fireEvent.pointerDown(box, at(10, 10));
    fireEvent.pointerMove(document.body, at(10, 12));
    fireEvent.pointerMove(outside, at(40, 10));
    fireEvent.pointerUp(outside, at(50, 10));
    // Once released, the window's moves are no longer this press's.
    fireEvent.pointerMove(document.body, at(90, 90));
    expect(seen).toEqual(["start box", "move 30,0", "drop 40,0"]);
  });

  it("ignores the moves, releases and presses of another pointer", () => {
    const { seen, box } = renderBox();
    fireEvent.pointerDown(box, at(10, 10, 1));
    fireEvent.pointerMove(document.body, at(60, 60, 2));
    fireEvent.pointerUp(document.body, at(60, 60, 2));
    fireEvent.pointerCancel(document.body, at(60, 60, 2));
    fireEvent.pointerMove(document.body, at(14, 10, 1));
    // A second finger during the drag takes nothing over.
    fireEvent.pointerDown(box, at(70, 70, 2));
    fireEvent.pointerMove(document.body, at(16, 10, 1));
    fireEvent.pointerUp(document.body, at(18, 10, 1));
    expect(seen).toEqual(["start box", "move 4,0", "move 6,0", "drop 8,0"]);
  });

  it("a grab that drags at its press follows its own pointer from the press on", () => {
    const { seen, box } = renderBox({ rules: { dragsAtPress: () => true } });
    fireEvent.pointerDown(box, at(10, 10));
    fireEvent.pointerMove(document.body, at(11, 10));
    fireEvent.pointerMove(document.body, at(60, 60, 2));
    fireEvent.pointerUp(document.body, at(12, 10));
    expect(seen).toEqual(["start box", "move 1,0", "drop 2,0"]);
  });

  it.each([
    { how: "the pointer is cancelled", end: () => fireEvent.pointerCancel(window, at(0, 0)) },
    { how: "the window loses the focus", end: () => fireEvent.blur(window) },
    { how: "the overlay hides", end: () => cancelPointerInteractions() },
  ])("a drag ends without a drop when $how", ({ end }) => {
    const { seen, box } = renderBox();
    fireEvent.pointerDown(box, at(10, 10));
    fireEvent.pointerMove(document.body, at(20, 10));
    end();
    fireEvent.pointerUp(document.body, at(30, 10));
    fireEvent.pointerDown(box, at(10, 10));
    fireEvent.click(box, at(10, 10));
    expect(seen).toEqual(["start box", "move 10,0", "cancel dragging", "click"]);
  });

  it("a press ended outside its element, or where the owner says no, gets no click", () => {
    const { seen, box, outside } = renderBox({
      releaseCounts: (target) => !(target as Element).classList.contains("inner"),
    });
    for (const releaseOn of [outside, box.querySelector(".inner")!]) {
      fireEvent.pointerDown(box, at(10, 10));
      fireEvent.pointerUp(releaseOn, at(10, 10));
      // A click that reached the element later, with no press of its own, is not this press's.
      fireEvent.click(box, at(10, 10));
    }
    fireEvent.pointerDown(box, at(10, 10));
    fireEvent.pointerUp(box, at(10, 10));
    fireEvent.click(box, at(10, 10));
    expect(seen).toEqual(["cancel", "cancel", "click"]);
  });

  it("mouse presses listen to mouse releases; pointer presses are not theirs", () => {
    const { seen, box, outside } = renderBox({ source: "mouse" });
    fireEvent.pointerDown(box, at(10, 10));
    fireEvent.click(box, at(10, 10));
    fireEvent.mouseDown(box, at(10, 10));
    fireEvent.mouseUp(outside, at(10, 10));
    fireEvent.mouseDown(box, at(10, 10));
    fireEvent.mouseUp(box, at(10, 10));
    fireEvent.click(box, at(10, 10));
    expect(seen).toEqual(["cancel", "click"]);
  });

  it("stops listening when its element goes away", () => {
    const { seen, box, view } = renderBox();
    const removed = vi.spyOn(window, "removeEventListener");
    fireEvent.pointerDown(box, at(10, 10));
    view.unmount();
    expect(removed.mock.calls.map(([type]) => type)).toEqual(
      expect.arrayContaining(["pointermove", "pointerup", "pointercancel", "blur"]),
    );
    fireEvent.pointerMove(document.body, at(50, 50));
    cancelPointerInteractions();
    expect(seen).toEqual([]);
    removed.mockRestore();
  });
});
