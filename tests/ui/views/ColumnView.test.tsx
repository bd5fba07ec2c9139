import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { LayoutMode } from "../../../ui/model/settings";
import { BoardLayout } from "../../../ui/views/BoardLayout";
import { makeStores, seed } from "./fixtures";

afterEach(cleanup);

function renderBoard(mode: LayoutMode = "kanban") {
  const { board } = makeStores();
  seed(
    board,
    ["Todo", "Done"],
    [
      { content: "first", columnIndex: 0 },
      { content: "second", columnIndex: 0 },
    ],
  );
  const view = render(<BoardLayout board={board} mode={mode} onOpenSettings={() => {}} />);
  const column = (index: number) => view.container.querySelectorAll<HTMLElement>(".column")[index];
  return { board, view, column };
}

async function editTitle(titleText: string) {
  fireEvent.dblClick(screen.getByText(titleText));
  const input = document.querySelector<HTMLInputElement>(".title-input")!;
  await waitFor(() => expect(document.activeElement).toBe(input));
  return input;
}

describe("ColumnView", () => {
  it("marks columns and cards with their ids and counts the cards", () => {
    const { board, column } = renderBoard();
    expect(column(0).dataset.columnId).toBe(board.sortedColumns()[0].id);
    const cardIds = [...column(0).querySelectorAll<HTMLElement>(".card")].map(
      (card) => card.dataset.cardId,
    );
    expect(cardIds).toEqual(board.cardsForColumn(board.sortedColumns()[0].id).map((c) => c.id));
    expect(column(0).querySelector(".count")!.textContent).toBe("2");
    expect(column(1).querySelector(".count")!.textContent).toBe("0");
  });

  it("counts the cards of the store also in mode freeform, where the body stays empty", () => {
    const { column } = renderBoard("freeform");
    expect(column(0).querySelector(".count")!.textContent).toBe("2");
    expect(column(0).querySelector(".freeform-zone")!.children).toHaveLength(0);
  });

  it.each([
    { typed: "  Doing  ", how: "Enter", title: "Doing", renamed: true },
    { typed: "Doing", how: "blur", title: "Doing", renamed: true },
    { typed: "   ", how: "Enter", title: "Todo", renamed: false },
    { typed: "Todo", how: "Enter", title: "Todo", renamed: false },
  ])("title $typed committed by $how → $title", async ({ typed, how, title, renamed }) => {
    const { board } = renderBoard();
    const rename = vi.spyOn(board, "renameColumn");
    const input = await editTitle("Todo");
    expect(input.value).toBe("Todo");
    expect(input.selectionStart).toBe(0);
    expect(input.selectionEnd).toBe(4);
    fireEvent.input(input, { target: { value: typed } });
    if (how === "Enter") fireEvent.keyDown(input, { key: "Enter" });
    else fireEvent.blur(input);
    expect(document.querySelector(".title-input")).toBeNull();
    expect(board.sortedColumns()[0].title).toBe(title);
    expect(rename).toHaveBeenCalledTimes(renamed ? 1 : 0);
  });

  it("Escape in the title keeps the title and travels on to the overlay", async () => {
    const { board } = renderBoard();
    const reachedDocument = vi.fn();
    document.addEventListener("keydown", reachedDocument);
    const input = await editTitle("Todo");
    fireEvent.input(input, { target: { value: "Changed" } });
    fireEvent.keyDown(input, { key: "Escape" });
    fireEvent.blur(input);
    document.removeEventListener("keydown", reachedDocument);
    expect(board.sortedColumns()[0].title).toBe("Todo");
    expect(reachedDocument).toHaveBeenCalledOnce();
  });

  it("deletes a column only after the confirmation; Cancel brings the button back", () => {
    const { board, column } = renderBoard();
    const header = column(0);
    fireEvent.click(header.querySelector("[aria-label='Delete column']")!);
    expect(board.columns).toHaveLength(2);
    expect(header.querySelector("[aria-label='Delete column']")).toBeNull();
    fireEvent.click(header.querySelector("[aria-label='Cancel']")!);
    expect(header.querySelector("[aria-label='Delete column']")).not.toBeNull();
    expect(header.querySelector(".title")).not.toBeNull();
    fireEvent.click(header.querySelector("[aria-label='Delete column']")!);
    fireEvent.click(header.querySelector("[aria-label='Confirm delete']")!);
    expect(board.sortedColumns().map((c) => c.title)).toEqual(["Done"]);
    expect(board.cards).toHaveLength(0);
  });

  it("Add note appends a card whose editor takes the focus; typing updates it per keystroke", async () => {
    const { board, column } = renderBoard();
    fireEvent.click(column(0).querySelector(".add-btn")!);
    const cards = board.cardsForColumn(board.sortedColumns()[0].id);
    expect(cards.map((card) => card.content)).toEqual(["first", "second", ""]);
    const editor = column(0).querySelectorAll(".card")[2].querySelector("textarea")!;
    await waitFor(() => expect(document.activeElement).toBe(editor));
    const update = vi.spyOn(board, "updateCard");
    fireEvent.input(editor, { target: { value: "h" } });
    fireEvent.input(editor, { target: { value: "hi" } });
    expect(update.mock.calls.map(([, changes]) => changes)).toEqual([
      { content: "h" },
      { content: "hi" },
    ]);
    expect(board.cards.at(-1)!.content).toBe("hi");
  });

  it("a double click on a card adds nothing; one on the empty list below the cards adds one", () => {
    const { board, column } = renderBoard();
    fireEvent.dblClick(column(0).querySelector(".card-content")!);
    expect(board.cards).toHaveLength(2);
    fireEvent.dblClick(column(0).querySelector(".card-list")!);
    expect(board.cardsForColumn(board.sortedColumns()[0].id)).toHaveLength(3);
  });

  it("in mode freeform Add note places a card at the column's centre", () => {
    const { board, column } = renderBoard("freeform");
    const place = vi.spyOn(board, "addFreeformCardAt");
    vi.spyOn(column(1), "getBoundingClientRect").mockReturnValue(new DOMRect(400, 100, 200, 600));
    fireEvent.click(column(1).querySelector(".add-btn")!);
    expect(place).toHaveBeenCalledWith(500, 400);
  });

  it("supplies the store with the columns and cards as drawn", () => {
    const { board, column } = renderBoard();
    vi.spyOn(column(0), "getBoundingClientRect").mockReturnValue(new DOMRect(10, 20, 100, 200));
    const firstCard = column(0).querySelector<HTMLElement>(".card")!;
    vi.spyOn(firstCard, "getBoundingClientRect").mockReturnValue(new DOMRect(15, 60, 90, 80));
    const inside = board.findOverlappingColumn(20, 30, 10, 10);
    expect(inside).toBe(column(0).dataset.columnId);
    board.snapshotForFreeform();
    const card = board.cards.find((c) => c.id === firstCard.dataset.cardId)!;
    expect(card.freeformX! * window.innerWidth).toBeCloseTo(15);
    expect(card.freeformWidth! * window.innerWidth).toBeCloseTo(90);
  });
});
