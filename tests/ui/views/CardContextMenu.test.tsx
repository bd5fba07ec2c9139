import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CardContextMenu } from "../../../ui/views/CardContextMenu";
import { makeStores, seed } from "./fixtures";

afterEach(cleanup);

function renderMenu(changes: Record<string, unknown> = {}) {
  const { board } = makeStores();
  seed(board, ["Todo"], [{ content: "note", columnIndex: 0, color: "mint" }]);
  const id = board.cards[0].id;
  board.updateCard(id, changes);
  const onClose = vi.fn();
  // What lies below the menu: its card, which must never see the menu's pointer events.
  const below = vi.fn();
  render(
    <div onClick={below} onContextMenu={below} onDblClick={below} onMouseDown={below}>
      <CardContextMenu board={board} card={board.cards[0]} x={10} y={20} onClose={onClose} />
    </div>,
  );
  const backdrop = document.querySelector(".menu-backdrop")!;
  return { board, id, onClose, below, backdrop };
}

describe("CardContextMenu", () => {
  it("offers the palette in order with the card's colour marked", () => {
    renderMenu();
    const dots = [...document.querySelectorAll(".color-dot")];
    expect(dots.map((dot) => dot.getAttribute("aria-label"))).toEqual([
      "lemon",
      "rose",
      "mint",
      "sky",
      "lavender",
      "peach",
      "slate",
      "amber",
    ]);
    expect(
      dots
        .filter((dot) => dot.classList.contains("active"))
        .map((d) => d.getAttribute("aria-label")),
    ).toEqual(["mint"]);
  });

  it.each([
    { pick: "rose", changes: { color: "rose" } },
    { pick: "mint", changes: { color: "mint" } },
    { pick: "S", changes: { fontSize: "small" } },
    { pick: "M", changes: { fontSize: "normal" } },
    { pick: "L", changes: { fontSize: "large" } },
  ])("$pick stores $changes, then closes", ({ pick, changes }) => {
    const { board, id, onClose } = renderMenu();
    const update = vi.spyOn(board, "updateCard");
    fireEvent.click(screen.getByRole("button", { name: pick }));
    expect(update).toHaveBeenCalledWith(id, changes);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("marks M for a card without a size", () => {
    renderMenu();
    expect(screen.getByRole("button", { name: "M" }).classList.contains("selected")).toBe(true);
  });

  it("Duplicate and Delete act on the card and close", () => {
    const { board, id, onClose } = renderMenu();
    fireEvent.click(screen.getByRole("button", { name: "Duplicate" }));
    expect(board.cards).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(board.cards.some((card) => card.id === id)).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("a click or right click outside the panel closes it and goes no further", () => {
    const { onClose, below, backdrop } = renderMenu();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    fireEvent.dblClick(backdrop);
    expect(onClose).toHaveBeenCalledOnce();
    expect(fireEvent.contextMenu(backdrop)).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(below).not.toHaveBeenCalled();
  });

  it("a click inside the panel but on no button keeps it open", () => {
    const { onClose, below } = renderMenu();
    fireEvent.click(screen.getByText("Font size"));
    expect(onClose).not.toHaveBeenCalled();
    expect(below).not.toHaveBeenCalled();
  });
});
