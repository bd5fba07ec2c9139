// The floating cards of mode "freeform": one card view per card, in stored sequence, over the
// columns row, and the card menu one of them opened.
import { signal, type Signal } from "@preact/signals";
import { useState } from "preact/hooks";
import type { BoardStore } from "../model/boardStore";
import { CardById } from "./CardById";
import { CardContextMenu } from "./CardContextMenu";
import { FreeformCardView } from "./FreeformCardView";
import { FreeformMenuContext, type OpenMenu } from "./freeformMenu";

export function FreeformLayer({ board }: { board: BoardStore }) {
  const [menu] = useState(() => signal<OpenMenu | null>(null));
  // Only cards added or removed draw the layer again; a move draws the moved card alone.
  const ids = board.cardIds.value;
  return (
    <FreeformMenuContext.Provider value={menu}>
      <div class="freeform-layer">
        {ids.map((id) => (
          <CardById key={id} board={board} cardId={id} view={FreeformCardView} />
        ))}
      </div>
      <FreeformMenu board={board} menu={menu} />
    </FreeformMenuContext.Provider>
  );
}

/** The open menu, drawn again alone when it opens or closes. */
function FreeformMenu({ board, menu }: { board: BoardStore; menu: Signal<OpenMenu | null> }) {
  const open = menu.value;
  const card = open && board.cardById(open.cardId)?.value;
  if (!open || !card) return null;
  return (
    <CardContextMenu
      board={board}
      card={card}
      x={open.x}
      y={open.y}
      onClose={() => (menu.value = null)}
    />
  );
}
