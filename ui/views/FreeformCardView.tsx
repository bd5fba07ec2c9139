// A card floating over the board at its own place and size: moved from its body, resized from
// its edges and bottom corners, edited in place.
import { useContext, useRef, useState } from "preact/hooks";
import {
  freeformRules,
  resizedBox,
  type Box,
  type FreeformGrab,
  type ResizeEdges,
} from "../interaction/freeformGestures";
import { usePointerInteraction } from "../interaction/pointerBinding";
import type { BoardStore } from "../model/boardStore";
import {
  defaultFreeformHeight,
  defaultFreeformWidth,
  defaultFreeformX,
  defaultFreeformY,
  type Card,
} from "../model/types";
import { CardCornerButtons } from "./CardCornerButtons";
import { useCardEditState } from "./CardEditState";
import { useCardElement } from "./cardElements";
import { cardLabel, cardSizeClass, cardSwatch, emptyCardText } from "./cardLook";
import { FreeformMenuContext } from "./freeformMenu";
// The corner buttons, the text and the editor look as on the kanban card.

/** Drawn above every stacking number while the card is moved. */
export const movingZ = 9999;

// Edges before corners: where a strip and a corner square meet, the corner takes the press.
const handles: ResizeEdges[] = ["n", "s", "e", "w", "se", "sw"];

interface FreeformCardViewProps {
  board: BoardStore;
  card: Card;
}

/** The card's fractions, with the defaults for what it lacks. */
function fractionsOf(card: Card): Box {
  return {
    x: card.freeformX ?? defaultFreeformX,
    y: card.freeformY ?? defaultFreeformY,
    w: card.freeformWidth ?? defaultFreeformWidth,
    h: card.freeformHeight ?? defaultFreeformHeight,
  };
}

/** The card's box in window pixels now. */
function pixelBox(card: Card): Box {
  const { x, y, w, h } = fractionsOf(card);
  const W = window.innerWidth;
  const H = window.innerHeight;
  return { x: x * W, y: y * H, w: w * W, h: h * H };
}

/** A press on the body moves; on a handle resizes; on a button or in the editor it is theirs. */
function grabOf(event: MouseEvent): FreeformGrab | null {
  if (event.button !== 0 || !(event.target instanceof Element)) return null;
  const handle = event.target.closest<HTMLElement>("[data-edges]");
  if (handle) return handle.dataset.edges as ResizeEdges;
  return event.target.closest(".action-btn, .editor") ? null : "move";
}

export function FreeformCardView({ board, card }: FreeformCardViewProps) {
  const edit = useCardEditState(board, card.id);
  const element = useCardElement(card.id);
  const menu = useContext(FreeformMenuContext);
  const [gesture, setGesture] = useState<FreeformGrab | null>(null);
  // The card's box when the move or resize started, in window pixels.
  const start = useRef<Box>({ x: 0, y: 0, w: 0, h: 0 });
  const current = () => board.cardById(card.id)?.peek() ?? card;

  const end = (grab: FreeformGrab) => {
    setGesture(null);
    board.reassignCardByOverlap(card.id);
    board.endStep();
    if (grab === "move") board.setActiveDropTarget(null);
  };

  const pointer = usePointerInteraction<FreeformGrab>({
    rules: freeformRules,
    grab: grabOf,
    onDragStart: (grab, event) => {
      start.current = pixelBox(current());
      setGesture(grab);
      // The whole move or resize is one step for undo.
      board.beginStep();
      if (grab === "move") return board.bringToFront(card.id);
      // A resize starts at its press, which goes no further: no text selection, no move.
      event.preventDefault();
    },
    onDragMove: (grab, dx, dy) => {
      const from = start.current;
      if (grab === "move") {
        const left = from.x + dx;
        const top = from.y + dy;
        board.updateFreeformPosition(card.id, left, top);
        // The column under the card where the pointer put it, before the store kept it on screen.
        const { w, h } = pixelBox(current());
        board.setActiveDropTarget(board.findOverlappingColumn(left, top, w, h));
        return;
      }
      const box = resizedBox(from, grab, dx, dy);
      board.updateFreeformSize(card.id, box.w, box.h);
      if (box.x !== from.x || box.y !== from.y) board.updateFreeformPosition(card.id, box.x, box.y);
    },
    onDrop: end,
    // Lost focus or a hidden overlay: the card stays where it was taken, as at a release.
    onCancel: (grab, dragging) => {
      if (dragging) end(grab);
    },
    onClick: (grab) => {
      if (grab === "move") edit.startEditing();
    },
  });

  const { x, y, w, h } = fractionsOf(card);
  const swatch = cardSwatch(card);
  const textClass = (base: string) => [base, cardSizeClass(card)].filter(Boolean).join(" ");
  const moving = gesture === "move";

  return (
    <div
      ref={element}
      class={gesture ? "ff-card active" : "ff-card"}
      role="group"
      aria-label={cardLabel(card)}
      data-card-id={card.id}
      style={{
        // Fractions of the window, so a window that changes size draws every card again.
        left: `${x * 100}vw`,
        top: `${y * 100}vh`,
        width: `${w * 100}vw`,
        height: `${h * 100}vh`,
        zIndex: moving ? movingZ : (card.freeformZ ?? 1),
        background: swatch.bg,
        color: swatch.text,
      }}
      onPointerDown={pointer.onPointerDown}
      onClick={pointer.onClick}
      onContextMenu={(event) => {
        event.preventDefault();
        menu.value = { cardId: card.id, x: event.clientX, y: event.clientY };
      }}
    >
      <CardCornerButtons board={board} card={card} />
      <div class={moving ? "body dragging" : "body"}>
        {edit.editing ? (
          <textarea
            ref={edit.editorRef}
            class={textClass("editor card-editor")}
            placeholder={emptyCardText}
            value={card.content}
            onInput={edit.onEditorInput}
            onBlur={edit.onEditorBlur}
            onKeyDown={edit.onEditorKeyDown}
          />
        ) : (
          <div
            class={textClass(
              card.content ? "content card-content" : "content card-content placeholder",
            )}
          >
            {card.content || emptyCardText}
          </div>
        )}
      </div>
      {handles.map((edges) => (
        <div key={edges} class={`resize-handle r${edges}`} data-edges={edges} />
      ))}
    </div>
  );
}
