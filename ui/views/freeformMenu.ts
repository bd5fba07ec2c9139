// The one card menu the freeform layer may have open. The layer draws it beside the cards rather
// than among them, so that no card, however high its stacking number, lies above it.
import { signal, type Signal } from "@preact/signals";
import { createContext } from "preact";

export interface OpenMenu {
  cardId: string;
  /** The pointer's window position at the right click. */
  x: number;
  y: number;
}

export const FreeformMenuContext = createContext<Signal<OpenMenu | null>>(signal(null));
