import { act, cleanup, fireEvent, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BoardLayout } from "../../../ui/views/BoardLayout";
import { ColumnView } from "../../../ui/views/ColumnView";
import { cancelPointerInteractions } from "../../../ui/interaction/pointerBinding";
import { FreeformCardView } from "../../../ui/views/FreeformCardView";
import { FreeformLayer } from "../../../ui/views/FreeformLayer";
import { countRenders, type RenderCounter } from "../../support/renderCounter";
import type { Card } from "../../../ui/model/types";
import { card, column, renderStoredOverlay } from "./fixtures";

type Drawn = "BoardLayout" | "ColumnView" | "FreeformLayer" | "FreeformCardView";
let renders: RenderCounter<Drawn> | undefined;

afterEach(() => {
  renders?.stop();
  renders = undefined;
  vi.restoreAllMocks();
  cleanup();
});

const freeformCard = (id: string, freeformZ?: number) =>
  card(id, "Todo", 0, {
    freeformX: 0.1,
    freeformY: 0.1,
    ...(freeformZ === undefined ? {} : { freeformZ }),
  });

/** The overlay in mode "freeform" on cards a (no stacking number), b (3) and c (3). */
async function renderFreeform() {
  const stores = renderStoredOverlay(
    {
      columns: [column("Todo", 0), column("Done", 1)],
      cards: [freeformCard("a"), freeformCard("b", 3), freeformCard("c", 3)],
    },
    { mode: "freeform" },
  );
  await waitFor(() => expect(stores.container.querySelectorAll(".ff-card")).toHaveLength(3));
  renders = countRenders({ BoardLayout, ColumnView, FreeformLayer, FreeformCardView });
  const element = (id: string) =>
    stores.container.querySelector<HTMLElement>(`.ff-card[data-card-id="${id}"]`)!;
  return { ...stores, element };
}

const at = (x: number, y: number) => ({ clientX: x, clientY: y, pointerId: 1, button: 0 });

describe("FreeformCardView", () => {
  it("stacks by stacking number, later cards above at equal numbers, a moved card above all", async () => {
    const { board, container, element } = await renderFreeform();
    const drawn = () =>
      [...container.querySelectorAll<HTMLElement>(".ff-card")].map(
        (e) => `${e.dataset.cardId} ${e.style.zIndex}`,
      );
    expect(drawn()).toEqual(["a 1", "b 3", "c 3"]);
    fireEvent.pointerDown(element("a").querySelector(".content")!, at(10, 10));
    fireEvent.pointerMove(document, at(12, 11));
    expect(drawn()).toEqual(["a 1", "b 3", "c 3"]);
    fireEvent.pointerMove(document, at(12, 12));
    expect(drawn()).toEqual(["a 9999", "b 3", "c 3"]);
    fireEvent.pointerUp(document, at(12, 12));
    // The raise stays after the move; nothing else changed its number.
    expect(drawn()).toEqual(["a 4", "b 3", "c 3"]);
    expect(board.cards.map((c) => c.freeformZ)).toEqual([4, 3, 3]);
  });

  it("a pointer move draws the moved card alone", async () => {
    const { board, element } = await renderFreeform();
    fireEvent.pointerDown(element("b").querySelector(".content")!, at(10, 10));
    fireEvent.pointerMove(document, at(20, 10));
    renders!.reset();
    for (let x = 21; x <= 30; x++) fireEvent.pointerMove(document, at(x, 10));
    expect(renders!.counts()).toEqual({
      BoardLayout: 0,
      ColumnView: 0,
      FreeformLayer: 0,
      FreeformCardView: 10,
    });
    const ids = renders!.props<{ card: Card }>("FreeformCardView").map((p) => p.card.id);
    expect(new Set(ids)).toEqual(new Set(["b"]));
    fireEvent.pointerUp(document, at(30, 10));
    expect(board.cardById("b")!.value.freeformX).toBeCloseTo(0.1 + 20 / window.innerWidth);
  });

  it("a click opens the editor, but not within 200 ms after a move ended", async () => {
    const { element } = await renderFreeform();
    const now = vi.spyOn(performance, "now");
    const content = () => element("a").querySelector(".content")!;
    const clickAt = (time: number) => {
      now.mockReturnValue(time);
      fireEvent.pointerDown(content(), at(50, 50));
      fireEvent.pointerUp(content(), at(50, 50));
      fireEvent.click(content(), at(50, 50));
    };
    now.mockReturnValue(1000);
    fireEvent.pointerDown(content(), at(10, 10));
    fireEvent.pointerMove(document, at(40, 10));
    fireEvent.pointerUp(document, at(40, 10));
    clickAt(1150);
    expect(element("a").querySelector(".editor")).toBeNull();
    clickAt(1250);
    expect(element("a").querySelector(".editor")).not.toBeNull();
  });

  it("a click on a resize handle or a corner button opens no editor", async () => {
    const { board, element } = await renderFreeform();
    const press = (target: string) => {
      const el = element("a").querySelector(target)!;
      fireEvent.pointerDown(el, at(10, 10));
      fireEvent.pointerUp(el, at(10, 10));
      fireEvent.click(el, at(10, 10));
    };
    for (const handle of [".rn", ".rs", ".re", ".rw", ".rse", ".rsw"]) press(handle);
    expect(document.querySelector(".editor")).toBeNull();
    press(".delete-btn-inline");
    expect(board.cards.map((c) => c.id)).toEqual(["b", "c"]);
    expect(document.querySelector(".editor")).toBeNull();
  });

  it("a move cut short (focus lost, overlay hidden) ends where the card was taken", async () => {
    const { board, element } = await renderFreeform();
    fireEvent.pointerDown(element("b").querySelector(".content")!, at(10, 10));
    fireEvent.pointerMove(document, at(30, 10));
    expect(element("b").className).toBe("ff-card active");
    act(() => cancelPointerInteractions());
    expect(element("b").className).toBe("ff-card");
    fireEvent.pointerMove(document, at(90, 10));
    expect(board.cardById("b")!.value.freeformX).toBeCloseTo(0.1 + 20 / window.innerWidth);
  });

  it("leaving and entering the mode changes no card", async () => {
    const { board, settings, container } = await renderFreeform();
    const before = structuredClone(board.cards);
    await act(() => settings.setMode("kanban"));
    expect(container.querySelector(".freeform-layer")).toBeNull();
    expect(container.querySelectorAll(".card")).toHaveLength(3);
    await act(() => settings.setMode("freeform"));
    expect(container.querySelectorAll(".ff-card")).toHaveLength(3);
    expect(board.cards).toEqual(before);
  });
});
