import { act, cleanup, fireEvent, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import type { BoardStore } from "../../../ui/model/boardStore";
import { BoardLayout } from "../../../ui/views/BoardLayout";
import { ColumnView } from "../../../ui/views/ColumnView";
import { elementGeometry } from "../../../ui/views/elementGeometry";
import { KanbanCardView } from "../../../ui/views/KanbanCardView";
import { OverlayRoot } from "../../../ui/views/OverlayRoot";
import { Sidebar } from "../../../ui/views/Sidebar";
import { countRenders, type RenderCounter } from "../../support/renderCounter";
import type { Card, Column } from "../../../ui/model/types";
import { card, column, renderStoredOverlay } from "./fixtures";

type Drawn = "OverlayRoot" | "BoardLayout" | "Sidebar" | "ColumnView" | "KanbanCardView";
let renders: RenderCounter<Drawn> | undefined;

afterEach(() => {
  renders?.stop();
  renders = undefined;
  cleanup();
});

/** The whole overlay on a stored board: Todo a b c, Doing d, Done e. */
async function renderOverlay() {
  const { board, storage, container } = renderStoredOverlay({
    columns: [column("Todo", 0), column("Doing", 1), column("Done", 2)],
    cards: [
      card("a", "Todo", 0),
      card("b", "Todo", 1),
      card("c", "Todo", 2),
      card("d", "Doing", 0),
      card("e", "Done", 0),
    ],
  });
  await waitFor(() => expect(container.querySelectorAll(".card")).toHaveLength(5));
  renders = countRenders({ OverlayRoot, BoardLayout, Sidebar, ColumnView, KanbanCardView });
  return { board, storage, container };
}

const cardElement = (container: Element, id: string) =>
  [...container.querySelectorAll<HTMLElement>(".card")].find((e) => e.dataset.cardId === id)!;

/** The columns as drawn: title, count and card texts, left to right. */
const drawnBoard = (container: Element) =>
  [...container.querySelectorAll(".column")].map((element) => ({
    title: element.querySelector(".title")!.textContent,
    count: Number(element.querySelector(".count")!.textContent),
    cards: [...element.querySelectorAll(".card")].map(
      (card) =>
        card.querySelector<HTMLTextAreaElement>("textarea")?.value ??
        card.querySelector(".card-content:not(.placeholder)")?.textContent ??
        "",
    ),
  }));

/** The columns as the store has them. */
const storedBoard = (board: BoardStore) =>
  board.sortedColumns().map((c) => ({
    title: c.title,
    count: board.cardsForColumn(c.id).length,
    cards: board.cardsForColumn(c.id).map((card) => card.content),
  }));

/** A change of one card draws that card's view, once, and no other view. */
const oneCardView = {
  OverlayRoot: 0,
  BoardLayout: 0,
  Sidebar: 0,
  ColumnView: 0,
  KanbanCardView: 1,
};

const drawnColumns = () =>
  new Set(renders!.props<{ column: Column }>("ColumnView").map((props) => props.column.id));
const drawnCards = () =>
  new Set(renders!.props<{ card: Card }>("KanbanCardView").map((props) => props.card.id));

describe("what a change draws", () => {
  it("a keystroke in a card's editor draws that card and nothing else", async () => {
    const { board, container } = await renderOverlay();
    fireEvent.keyDown(cardElement(container, "b"), { key: "F2" });
    const editor = cardElement(container, "b").querySelector("textarea")!;
    await waitFor(() => expect(document.activeElement).toBe(editor));
    renders!.reset();
    fireEvent.input(editor, { target: { value: "note b!" } });
    expect(renders!.counts()).toEqual(oneCardView);
    expect(drawnCards()).toEqual(new Set(["b"]));
    expect(board.cardsForColumn("Todo")[1].content).toBe("note b!");
    expect(editor.value).toBe("note b!");
  });

  it.each([
    ["a colour", (board: BoardStore) => board.updateCard("d", { color: "sky" })],
    ["a text size", (board: BoardStore) => board.updateCard("d", { fontSize: "large" })],
    ["a freeform move", (board: BoardStore) => board.updateFreeformPosition("d", 40, 50)],
    ["a freeform resize", (board: BoardStore) => board.updateFreeformSize("d", 200, 120)],
    ["a raise to the front", (board: BoardStore) => board.bringToFront("d")],
  ])("%s draws that card and nothing else", async (_, change) => {
    const { board } = await renderOverlay();
    act(() => change(board));
    expect(renders!.counts()).toEqual(oneCardView);
    const [drawn] = renders!.props<{ card: Card }>("KanbanCardView");
    expect(drawn.card).toBe(board.cardById("d")!.value);
  });

  it.each([
    {
      change: "adding a card",
      act: (board: BoardStore) => board.addCard("Doing"),
      columns: ["Doing"],
      cards: (board: BoardStore) => [board.cardsForColumn("Doing")[1].id],
    },
    {
      change: "removing a card",
      act: (board: BoardStore) => board.removeCard("b"),
      columns: ["Todo"],
      cards: () => [],
    },
    {
      change: "moving a card to another column",
      act: (board: BoardStore) => {
        board.setColumnCards("Doing", ["b", "d"]);
        board.setColumnCards("Todo", ["a", "c"]);
      },
      columns: ["Todo", "Doing"],
      cards: () => ["a", "b", "c", "d"],
    },
    {
      change: "sorting a card to the top",
      act: (board: BoardStore) => board.updateCard("c", { order: -1 }),
      columns: ["Todo"],
      cards: () => ["c"],
    },
    {
      change: "duplicating a card",
      act: (board: BoardStore) => board.duplicateCard("a"),
      columns: ["Todo"],
      cards: (board: BoardStore) => [board.cardsForColumn("Todo")[1].id, "b", "c"],
    },
    {
      change: "reordering the columns",
      act: (board: BoardStore) => board.reorderColumns([{ id: "Done" }, { id: "Todo" }]),
      columns: ["Todo", "Done"],
      cards: () => [],
    },
    {
      change: "removing a column",
      act: (board: BoardStore) => board.removeColumn("Doing"),
      columns: [],
      cards: () => [],
    },
  ])("$change draws the columns and cards it changed, as stored", async (step) => {
    const { board, container } = await renderOverlay();
    act(() => step.act(board));
    await waitFor(() => expect(drawnBoard(container)).toEqual(storedBoard(board)));
    expect(drawnColumns()).toEqual(new Set(step.columns));
    expect(drawnCards()).toEqual(new Set(step.cards(board)));
  });

  it("a board loaded anew draws the stored text of the cards that keep their ids", async () => {
    const { board, container, storage } = await renderOverlay();
    const stored = JSON.parse(storage.getItem("kestro-board")!);
    stored.cards[0].content = "reloaded a";
    stored.cards.pop();
    storage.setItem("kestro-board", JSON.stringify(stored));
    await act(() => board.init());
    expect(drawnBoard(container)).toEqual(storedBoard(board));
    expect(drawnBoard(container)[0].cards[0]).toBe("reloaded a");
  });

  it("finds the element of a card by its id while it is drawn", async () => {
    const { board, container } = await renderOverlay();
    const geometry = elementGeometry(container);
    const element = cardElement(container, "e");
    element.getBoundingClientRect = () => new DOMRect(10, 20, 30, 40);
    expect(geometry.cardRect("e")).toEqual({ left: 10, top: 20, right: 40, bottom: 60 });
    act(() => board.removeCard("e"));
    expect(geometry.cardRect("e")).toBeUndefined();
  });
});
