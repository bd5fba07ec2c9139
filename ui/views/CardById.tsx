// Draws one card by its id. It follows that card's record alone and, with the same props, is not
// drawn again with its list: an edit draws the edited card and nothing else.
import type { ComponentType } from "preact";
import type { BoardStore } from "../model/boardStore";
import type { Card } from "../model/types";

export interface CardViewProps {
  board: BoardStore;
  card: Card;
  /** Drawn as the slot where a dragged card would land. */
  placeholder?: boolean;
}

interface CardByIdProps {
  board: BoardStore;
  cardId: string;
  view: ComponentType<CardViewProps>;
  placeholder?: boolean;
}

export function CardById({ board, cardId, view: View, placeholder }: CardByIdProps) {
  const card = board.cardById(cardId)?.value;
  return card ? <View board={board} card={card} placeholder={placeholder} /> : null;
}
