import { cleanup, fireEvent, render, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { KanbanCardView } from "../../../ui/views/KanbanCardView";
import { makeStores, seed } from "./fixtures";

afterEach(cleanup);

function renderCard(changes: Record<string, unknown> = {}) {
  const { board } = makeStores();
  seed(board, ["Todo"], [{ content: "note", columnIndex: 0 }]);
  const id = board.cards[0].id;
  board.updateCard(id, changes);
  // The card view follows the store like its column does.
  const Card = () => {
    const card = board.cards.find((c) => c.id === id);
    return card ? <KanbanCardView board={board} card={card} /> : null;
  };
  const view = render(<Card />);
  const card = view.container.querySelector<HTMLElement>(".card")!;
  return { board, id, card, view };
}

/** A press and a click `dx`, `dy` pixels away, as the end of a small drag would give. */
function pressAndClick(target: Element, dx: number, dy: number) {
  fireEvent.pointerDown(target, { clientX: 100, clientY: 100 });
  fireEvent.click(target, { clientX: 100 + dx, clientY: 100 + dy });
}

describe("KanbanCardView", () => {
  it.each([
    { dx: 3, dy: 2, opens: true },
    { dx: 4, dy: 2, opens: false },
    { dx: -2, dy: -3, opens: true },
  ])("a click $dx,$dy px from its press opens the editor: $opens", ({ dx, dy, opens }) => {
    const { card } = renderCard();
    pressAndClick(card.querySelector(".card-content")!, dx, dy);
    expect(card.querySelector("textarea") !== null).toBe(opens);
  });

  it("opens with the caret at the end of the text", async () => {
    const { card } = renderCard();
    pressAndClick(card, 0, 0);
    const editor = card.querySelector("textarea")!;
    await waitFor(() => expect(document.activeElement).toBe(editor));
    expect(editor.value).toBe("note");
    expect(editor.selectionStart).toBe(4);
  });

  it("Escape leaves the editor, keeps the text and stays inside the card", async () => {
    const { board, card } = renderCard();
    pressAndClick(card, 0, 0);
    const editor = card.querySelector("textarea")!;
    fireEvent.input(editor, { target: { value: "note!" } });
    const reachedDocument = vi.fn();
    document.addEventListener("keydown", reachedDocument);
    fireEvent.keyDown(editor, { key: "Escape" });
    document.removeEventListener("keydown", reachedDocument);
    expect(reachedDocument).not.toHaveBeenCalled();
    expect(card.querySelector("textarea")).toBeNull();
    expect(board.cards[0].content).toBe("note!");
  });

  it("leaving the editor ends editing; an emptied card shows the placeholder", () => {
    const { card } = renderCard();
    pressAndClick(card, 0, 0);
    const editor = card.querySelector("textarea")!;
    fireEvent.input(editor, { target: { value: "" } });
    fireEvent.blur(editor);
    const content = card.querySelector(".card-content")!;
    expect(content.textContent).toBe("Type a note...");
    expect(content.classList.contains("placeholder")).toBe(true);
  });

  it("the corner buttons delete at once or add a card at the end, without opening the editor", () => {
    const { board, id, card } = renderCard();
    const add = vi.spyOn(board, "addCard");
    pressAndClick(card.querySelector("[aria-label='Add card']")!, 0, 0);
    expect(add).toHaveBeenCalledWith(board.cards[0].columnId, undefined, id);
    expect(card.querySelector("textarea")).toBeNull();
    pressAndClick(card.querySelector("[aria-label='Delete card']")!, 0, 0);
    expect(board.cards.some((c) => c.id === id)).toBe(false);
  });

  it("is a Tab stop, and F2 on it opens the editor focused", async () => {
    const { card } = renderCard();
    expect(card.tabIndex).toBe(0);
    card.focus();
    const allowed = fireEvent.keyDown(card, { key: "F2" });
    expect(allowed).toBe(false);
    const editor = card.querySelector("textarea")!;
    await waitFor(() => expect(document.activeElement).toBe(editor));
  });

  it("F2 or Enter on a corner button does what the button does, not open the editor", () => {
    const { board, id, card } = renderCard();
    const remove = card.querySelector<HTMLElement>("[aria-label='Delete card']")!;
    expect(fireEvent.keyDown(remove, { key: "F2" })).toBe(true);
    expect(fireEvent.keyDown(remove, { key: "Enter" })).toBe(true);
    expect(card.querySelector("textarea")).toBeNull();
    expect(board.cards.some((c) => c.id === id)).toBe(true);
  });

  it.each([
    { changes: { color: "unknown" }, bg: "#fef9c3", text: "#713f12", size: undefined },
    {
      changes: { color: "sky", fontSize: "large" },
      bg: "#dbeafe",
      text: "#1e3a5f",
      size: "size-large",
    },
    { changes: { fontSize: "small" }, bg: "#fef9c3", text: "#713f12", size: "size-small" },
  ])("draws $changes with its swatch and size", ({ changes, bg, text, size }) => {
    const { card } = renderCard(changes);
    expect(card.style.background).toBe(bg);
    expect(card.style.color).toBe(text);
    const content = card.querySelector(".card-content")!;
    expect([...content.classList].filter((name) => name.startsWith("size-"))).toEqual(
      size ? [size] : [],
    );
  });

  it("a right click opens the card's menu at the pointer instead of the system menu", () => {
    const { card } = renderCard();
    const systemMenuAllowed = fireEvent.contextMenu(card, { clientX: 30, clientY: 40 });
    expect(systemMenuAllowed).toBe(false);
    const menu = document.querySelector<HTMLElement>(".context-menu")!;
    expect([menu.style.left, menu.style.top]).toEqual(["30px", "40px"]);
  });
});
