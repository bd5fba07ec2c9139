// The right-click menu of a card: colour, text size, duplicate, delete.
import type { BoardStore } from "../model/boardStore";
import { cardPalette, type Card, type FontSize } from "../model/types";

interface CardContextMenuProps {
  board: BoardStore;
  card: Card;
  /** The pointer's window position at the right click. */
  x: number;
  y: number;
  onClose: () => void;
}

const sizes: { label: string; value: FontSize }[] = [
  { label: "S", value: "small" },
  { label: "M", value: "normal" },
  { label: "L", value: "large" },
];

export function CardContextMenu({ board, card, x, y, onClose }: CardContextMenuProps) {
  const act = (action: () => void) => () => {
    action();
    onClose();
  };
  const selectedSize = card.fontSize ?? "normal";
  // The backdrop takes every pointer event while the menu is open: nothing reaches the card, the
  // column or the overlay below. Only a hit on the backdrop itself (outside the panel) closes.
  const swallow = (event: Event) => event.stopPropagation();
  const outside = (event: Event) => event.target === event.currentTarget;
  return (
    <div
      class="menu-backdrop"
      onPointerDown={swallow}
      onMouseDown={swallow}
      onDblClick={swallow}
      onClick={(event) => {
        swallow(event);
        if (outside(event)) onClose();
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        swallow(event);
        if (outside(event)) onClose();
      }}
    >
      <div class="context-menu" style={{ left: `${x}px`, top: `${y}px` }}>
        <div class="color-row">
          {cardPalette.map((swatch) => (
            <button
              key={swatch.id}
              class={swatch.id === card.color ? "color-dot active" : "color-dot"}
              aria-label={swatch.id}
              style={{ background: swatch.bg }}
              onClick={act(() => board.updateCard(card.id, { color: swatch.id }))}
            />
          ))}
        </div>
        <div class="menu-divider" />
        <div class="menu-label">Font size</div>
        <div class="size-row">
          {sizes.map(({ label, value }) => (
            <button
              key={value}
              class={value === selectedSize ? "size-btn selected" : "size-btn"}
              onClick={act(() => board.updateCard(card.id, { fontSize: value }))}
            >
              {label}
            </button>
          ))}
        </div>
        <div class="menu-divider" />
        <button class="menu-item" onClick={act(() => board.duplicateCard(card.id))}>
          Duplicate
        </button>
        <button class="menu-item menu-item--danger" onClick={act(() => board.removeCard(card.id))}>
          Delete
        </button>
      </div>
    </div>
  );
}
