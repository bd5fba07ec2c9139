// One column: header with title, count and delete; the card list (or freeform zone); "Add note".
import { useComputed } from "@preact/signals";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { usePointerInteraction } from "../interaction/pointerBinding";
import { sortableItemAttribute, useSortableList, type Entry } from "../interaction/sortableList";
import type { BoardStore } from "../model/boardStore";
import type { LayoutMode } from "../model/settings";
import type { Column } from "../model/types";
import { CardById } from "./CardById";
import { CrossIcon, GripIcon, PlusIcon } from "./icons";
import { KanbanCardView } from "./KanbanCardView";
import { nextFrame } from "./nextFrame";

interface ColumnViewProps {
  board: BoardStore;
  column: Column;
  mode: LayoutMode;
  /** Drawn as the gap where a dragged column would land. */
  placeholder?: boolean;
  /** A press on the grip, before it travels up to the columns row. */
  onGripPress?: () => void;
}

type CardEntry = Entry<{ id: string }>;

export function ColumnView({ board, column, mode, placeholder, onGripPress }: ColumnViewProps) {
  const element = useRef<HTMLDivElement>(null);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  // The list changes when cards join, leave or move, not when one is edited.
  const cardIds = board.cardIdsOf(column.id).value;
  const highlighted = useComputed(() => board.activeDropTarget.value === column.id).value;
  const stored = useMemo(() => cardIds.map((id) => ({ id })), [cardIds]);
  // Set while a card drag goes on: the list shows what the drag says, not the store.
  const [dragged, setDragged] = useState<CardEntry[] | null>(null);
  const cards: readonly CardEntry[] = dragged ?? stored;
  const sortable = useSortableList<{ id: string }>({
    kind: "cards",
    items: cards,
    enabled: () => true,
    centreCopy: true,
    onPreview: (items) => {
      setDragged(items);
      if (items.some((item) => item.placeholder)) board.setActiveDropTarget(column.id);
      else if (board.activeDropTarget.peek() === column.id) board.setActiveDropTarget(null);
    },
    // A drop touches the lists it left and entered, and a card held by keys drops at every
    // step: one step for undo until the drag ends.
    onDrop: (items) => {
      setDragged(items);
      board.beginStep();
      board.setColumnCards(
        column.id,
        items.filter((item) => !item.placeholder).map((item) => item.id),
      );
      setDragged(null);
      board.setActiveDropTarget(null);
    },
    onDragEnd: () => {
      setDragged(null);
      board.endStep();
    },
  });

  const addNote = () => {
    if (mode === "kanban") return board.addCard(column.id);
    const rect = element.current?.getBoundingClientRect();
    if (!rect) return board.addCard(column.id);
    board.addFreeformCardAt(rect.left + rect.width / 2, rect.top + rect.height / 2);
  };

  return (
    <div
      ref={element}
      class={["column", highlighted && "drop-highlight", placeholder && "column-slot"]
        .filter(Boolean)
        .join(" ")}
      role="group"
      aria-label={column.title}
      data-column-id={column.id}
      {...{ [sortableItemAttribute]: "" }}
    >
      <div class={confirmingDelete ? "column-header confirming" : "column-header"}>
        <span
          class="column-drag-handle"
          role="button"
          aria-label="Drag column"
          onPointerDown={onGripPress}
        >
          <GripIcon size={14} />
        </span>
        <ColumnTitle board={board} column={column} />
        <span class="count">{cardIds.length}</span>
        {confirmingDelete ? (
          <span class="confirm-delete">
            <button
              class="confirm-yes"
              aria-label="Confirm delete"
              onClick={() => {
                board.removeColumn(column.id);
                setConfirmingDelete(false);
              }}
            >
              Delete
            </button>
            <button
              class="confirm-no"
              aria-label="Cancel"
              onClick={() => setConfirmingDelete(false)}
            >
              Cancel
            </button>
          </span>
        ) : (
          <button
            class="delete-btn"
            aria-label="Delete column"
            onClick={() => setConfirmingDelete(true)}
          >
            <CrossIcon size={14} />
          </button>
        )}
      </div>
      {mode === "kanban" ? (
        <div
          class={`card-list ${sortable.className}`}
          role="list"
          aria-label={`Cards in ${column.title}`}
          {...sortable.props}
          onDblClick={(event) => {
            // The placeholder is the drop slot of a card drag in progress.
            if ((event.target as Element).closest(".card, .card-shadow")) return;
            board.addCard(column.id);
          }}
        >
          {cards.map((entry) => (
            <CardById
              key={entry.id}
              board={board}
              cardId={entry.id}
              view={KanbanCardView}
              placeholder={entry.placeholder}
            />
          ))}
        </div>
      ) : (
        <div
          class="card-list freeform-zone"
          onDblClick={(event) => board.addFreeformCardAt(event.clientX, event.clientY)}
        />
      )}
      <button class="add-btn" onClick={addNote}>
        <PlusIcon size={12} />
        Add note
      </button>
    </div>
  );
}

/** The heading; a double click turns it into a field that renames on Enter or leaving it. */
function ColumnTitle({ board, column }: { board: BoardStore; column: Column }) {
  const [editing, setEditing] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  // Enter or Escape removes the field, and a removed field may still report a blur: only the
  // first ending counts.
  const open = useRef(false);
  const titlePointer = usePointerInteraction({
    onDoubleClick: () => {
      open.current = true;
      setEditing(true);
    },
  });

  useEffect(
    () =>
      editing
        ? nextFrame(() => {
            input.current?.focus();
            input.current?.select();
          })
        : undefined,
    [editing],
  );

  const end = () => {
    open.current = false;
    setEditing(false);
  };
  const commit = (text: string) => {
    if (!open.current) return;
    end();
    const title = text.trim();
    if (title && title !== column.title) board.renameColumn(column.id, title);
  };

  if (!editing) {
    return (
      <span class="title" {...titlePointer}>
        {column.title}
      </span>
    );
  }
  return (
    <input
      ref={input}
      class="title-input"
      defaultValue={column.title}
      onBlur={(event) => commit(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") commit(event.currentTarget.value);
        // Escape is left to travel on: the overlay hides as well.
        else if (event.key === "Escape") end();
      }}
    />
  );
}
