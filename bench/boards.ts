// Boards of any size for the benchmarks: cards spread over the columns, half of them placed.
import { cardPalette, type Board, type Card, type Column } from "../ui/model/types";

const T0 = "2026-01-01T00:00:00.000Z";

export function boardOf(cardCount: number, columnCount = 10): Board {
  const columns: Column[] = Array.from({ length: columnCount }, (_, i) => ({
    id: `col${i}`,
    title: `Column ${i}`,
    order: i,
    createdAt: T0,
    updatedAt: T0,
  }));
  const cards: Card[] = Array.from({ length: cardCount }, (_, i) => ({
    id: `card${i}`,
    content: `Task number ${i}\nwith a second line of notes`,
    color: cardPalette[i % cardPalette.length].id,
    columnId: `col${i % columnCount}`,
    order: Math.floor(i / columnCount),
    ...(i % 2 ? { freeformX: (i % 97) / 100, freeformY: 0.25, freeformZ: i } : {}),
    createdAt: T0,
    updatedAt: T0,
  }));
  return { columns, cards };
}
