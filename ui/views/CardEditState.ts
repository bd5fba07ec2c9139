// Editing a card's text in place; shared by the kanban and the freeform card views.
import { useComputed } from "@preact/signals";
import type { RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { BoardStore } from "../model/boardStore";
import { nextFrame } from "./nextFrame";

export interface CardEditState {
  editing: boolean;
  /** The editor element while it exists. */
  editorRef: RefObject<HTMLTextAreaElement>;
  /** Opens the editor with the caret at the end of the text; does nothing while editing. */
  startEditing(): void;
  onEditorInput(event: Event): void;
  /** Leaving the editor ends editing and keeps the text. */
  onEditorBlur(): void;
  /** Escape ends editing and goes no further, so the overlay stays open; the card keeps the focus. */
  onEditorKeyDown(event: KeyboardEvent): void;
}

export function useCardEditState(board: BoardStore, cardId: string): CardEditState {
  const [editing, setEditing] = useState(false);
  // Bumped for every opening; the editor is focused once the opened view is on screen.
  const [openings, setOpenings] = useState(0);
  const editorRef = useRef<HTMLTextAreaElement>(null);

  const open = () => {
    setEditing(true);
    setOpenings((count) => count + 1);
  };

  // A card just made anywhere opens for typing, once, in the first view that shows it.
  // Each card follows only whether the request names it, so a request draws one card.
  const requested = useComputed(() => board.editCardId.value === cardId).value;
  useEffect(() => {
    if (!requested) return;
    board.consumeEditCardId();
    open();
  }, [requested]);

  useEffect(() => {
    if (openings === 0) return;
    return nextFrame(() => {
      const editor = editorRef.current;
      if (!editor) return;
      editor.focus();
      editor.setSelectionRange(editor.value.length, editor.value.length);
    });
  }, [openings]);

  return {
    editing,
    editorRef,
    startEditing: () => {
      if (!editing) open();
    },
    // One editing session is one step for undo, from the first change to leaving the editor.
    onEditorInput: (event) => {
      board.beginStep();
      board.updateCard(cardId, { content: (event.currentTarget as HTMLTextAreaElement).value });
    },
    onEditorBlur: () => {
      board.endStep();
      setEditing(false);
    },
    onEditorKeyDown: (event) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      board.endStep();
      setEditing(false);
      const editor = editorRef.current;
      editor?.blur();
      // The keyboard goes on from the card it edited, not from the top of the page.
      editor?.closest<HTMLElement>("[data-card-id]")?.focus();
    },
  };
}
