// A card as a sticky note in a column's list, edited in place.
import { useLayoutEffect, useState } from "preact/hooks";
import { usePointerInteraction } from "../interaction/pointerBinding";
import { sumOfAxes } from "../interaction/pointerMachine";
import { sortableItemAttribute } from "../interaction/sortableList";
import type { BoardStore } from "../model/boardStore";
import type { Card } from "../model/types";
import { CardContextMenu } from "./CardContextMenu";
import { CardCornerButtons } from "./CardCornerButtons";
import { useCardEditState } from "./CardEditState";
import { useCardElement } from "./cardElements";
import { cardLabel, cardSizeClass, cardSwatch, emptyCardText } from "./cardLook";

/** A click further than this (|dx| + |dy|) from its press ends a drag and opens nothing. */
export const clickSlopPx = 5;

interface KanbanCardViewProps {
  board: BoardStore;
  card: Card;
  /** The drop slot of a drag: the same element, so a press on it keeps its target. */
  placeholder?: boolean;
}

/**
 * The editor grows with its text instead of scrolling. Only a text that got shorter is measured
 * from a collapsed editor: that lays out the card's whole list again, too slow for every key.
 */
function fitToText(editor: HTMLTextAreaElement | null, shorter = true): void {
  if (!editor) return;
  if (shorter) editor.style.height = "auto";
  if (shorter || editor.scrollHeight > editor.clientHeight) {
    editor.style.height = `${editor.scrollHeight}px`;
  }
}

export function KanbanCardView({ board, card, placeholder = false }: KanbanCardViewProps) {
  const edit = useCardEditState(board, card.id);
  // A click opens the editor, unless it ends a move or lands on a corner button.
  const cardClick = usePointerInteraction({
    rules: { spoilsClick: (dx, dy) => sumOfAxes(dx, dy) > clickSlopPx },
    grab: (event) => ((event.target as Element).closest(".action-btn") ? null : true),
    onClick: () => edit.startEditing(),
  });
  const element = useCardElement(card.id);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const swatch = cardSwatch(card);
  const textClass = (base: string) => [base, cardSizeClass(card)].filter(Boolean).join(" ");

  useLayoutEffect(() => {
    if (edit.editing) fitToText(edit.editorRef.current);
  }, [edit.editing]);

  // The menu lies beside the card element, not inside it: its backdrop covers the window, and
  // as a descendant it would keep the card in its hover look and pass it the card's colours.
  return (
    <>
      <div
        ref={element}
        class={placeholder ? "card card-shadow" : "card"}
        role="listitem"
        aria-label={cardLabel(card)}
        data-card-id={card.id}
        {...{ [sortableItemAttribute]: "" }}
        tabIndex={0}
        style={placeholder ? undefined : { background: swatch.bg, color: swatch.text }}
        onKeyDown={(event) => {
          // F2 on the card itself: Enter and Space pick the card up to move it.
          if (event.key !== "F2" || event.target !== event.currentTarget) return;
          event.preventDefault();
          edit.startEditing();
        }}
        onPointerDown={cardClick.onPointerDown}
        onClick={cardClick.onClick}
        onContextMenu={(event) => {
          event.preventDefault();
          setMenu({ x: event.clientX, y: event.clientY });
        }}
      >
        <div class="card-body">
          {edit.editing ? (
            <textarea
              ref={edit.editorRef}
              class={textClass("card-editor")}
              placeholder={emptyCardText}
              value={card.content}
              rows={1}
              onInput={(event) => {
                const editor = event.currentTarget;
                edit.onEditorInput(event);
                fitToText(editor, editor.value.length < card.content.length);
              }}
              onBlur={edit.onEditorBlur}
              onKeyDown={edit.onEditorKeyDown}
            />
          ) : (
            <div class={textClass(card.content ? "card-content" : "card-content placeholder")}>
              {card.content || emptyCardText}
            </div>
          )}
        </div>
        <CardCornerButtons board={board} card={card} />
      </div>
      {menu && (
        <CardContextMenu
          board={board}
          card={card}
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
        />
      )}
    </>
  );
}
