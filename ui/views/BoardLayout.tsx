// The board: the row of columns, then the sidebar at the right edge; in mode "freeform" the cards
// float over them.
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { useSortableList, type Entry } from "../interaction/sortableList";
import type { BoardStore } from "../model/boardStore";
import type { LayoutMode } from "../model/settings";
import type { Column } from "../model/types";
import { ColumnView } from "./ColumnView";
import { elementGeometry } from "./elementGeometry";
import { FreeformLayer } from "./FreeformLayer";
import { Sidebar } from "./Sidebar";

interface BoardLayoutProps {
  board: BoardStore;
  mode: LayoutMode;
  onOpenSettings: () => void;
}

export function BoardLayout({ board, mode, onOpenSettings }: BoardLayoutProps) {
  // Before the first frame: whatever runs after it (a snapshot of the drawn cards) finds the board.
  useLayoutEffect(() => board.setViewGeometry(elementGeometry()), [board]);
  const stored = board.sortedColumns();
  // Set while a column drag goes on: the row shows what the drag says, not the store.
  const [dragged, setDragged] = useState<Entry<Column>[] | null>(null);
  // Columns drag only from a press on a grip, until that press ends. A ref, so that the press
  // enables the row on its way up; the state draws the row's look.
  const gripHeld = useRef(false);
  const [, setGripHeld] = useState(false);
  const holdGrip = (held: boolean) => {
    gripHeld.current = held;
    setGripHeld(held);
  };
  const columns: readonly Entry<Column>[] = dragged ?? stored;
  const sortable = useSortableList<Column>({
    kind: "columns",
    items: columns,
    enabled: () => gripHeld.current,
    centreCopy: false,
    onPreview: setDragged,
    onDrop: (items) => {
      setDragged(items);
      // A column held by keys drops at every step: one step for undo until the drag ends.
      board.beginStep();
      board.reorderColumns(items.filter((item) => !item.placeholder));
      setDragged(null);
      holdGrip(false);
    },
    onDragEnd: () => {
      setDragged(null);
      board.endStep();
    },
  });
  const gripPressed = useMemo(
    () => () => {
      holdGrip(true);
      const release = () => {
        window.removeEventListener("pointerup", release);
        window.removeEventListener("pointercancel", release);
        holdGrip(false);
      };
      window.addEventListener("pointerup", release);
      window.addEventListener("pointercancel", release);
    },
    [],
  );

  return (
    <div class="board-layout">
      <div class={`columns-row ${sortable.className}`} {...sortable.props}>
        {columns.map((column) => (
          <ColumnView
            key={column.id}
            board={board}
            column={column}
            mode={mode}
            placeholder={column.placeholder}
            onGripPress={gripPressed}
          />
        ))}
      </div>
      <Sidebar onAddColumn={(title) => board.addColumn(title)} onOpenSettings={onOpenSettings} />
      {mode === "freeform" && <FreeformLayer board={board} />}
    </div>
  );
}
