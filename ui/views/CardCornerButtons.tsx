// The two buttons in a card's corners: delete it, and add a card after it.
import type { BoardStore } from "../model/boardStore";
import type { Card } from "../model/types";
import { CrossIcon, PlusIcon } from "./icons";

export function CardCornerButtons({ board, card }: { board: BoardStore; card: Card }) {
  return (
    <>
      <button
        class="action-btn delete-btn-inline"
        aria-label="Delete card"
        onClick={() => board.removeCard(card.id)}
      >
        <CrossIcon size={12} />
      </button>
      <button
        class="action-btn add-btn-inline"
        aria-label="Add card"
        onClick={() => board.addCard(card.columnId, undefined, card.id)}
      >
        <PlusIcon size={12} />
      </button>
    </>
  );
}
