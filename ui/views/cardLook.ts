// How a card record is drawn, in both card views.
import { cardPalette, findSwatch, type Card, type ColorSwatch } from "../model/types";

/** A colour that is not in the palette is drawn with the first swatch. */
export function cardSwatch(card: Card): ColorSwatch {
  return findSwatch(card.color) ?? cardPalette[0];
}

/** The text size class; none for "normal" or no size. */
export function cardSizeClass(card: Card): string | undefined {
  if (card.fontSize === "small") return "size-small";
  if (card.fontSize === "large") return "size-large";
  return undefined;
}

export const emptyCardText = "Type a note...";

/** What a screen reader calls the card: its first line of text. */
export function cardLabel(card: Card): string {
  return (
    card.content
      .split("\n")
      .map((line) => line.trim())
      .find(Boolean) ?? "Empty note"
  );
}
