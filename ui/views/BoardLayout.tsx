// The board: the row of columns, then the sidebar at the right edge; in mode "freeform" the cards
// float over them.
import { useEffect } from "preact/hooks";
import type { BoardStore } from "../model/boardStore";
import type { LayoutMode } from "../model/settings";
import { ColumnView } from "./ColumnView";
import { elementGeometry } from "./elementGeometry";
import { FreeformLayer } from "./FreeformLayer";
import { Sidebar } from "./Sidebar";
import "./BoardLayout.css";

interface BoardLayoutProps {
  board: BoardStore;
  mode: LayoutMode;
  onOpenSettings: () => void;
}

export function BoardLayout({ board, mode, onOpenSettings }: BoardLayoutProps) {
  useEffect(() => board.setViewGeometry(elementGeometry()), [board]);

  // Column drag and drop will keep its own copy of this list while a drag is under way.
  return (
    <div class="board-layout">
      <div class="columns-row">
        {board.sortedColumns().map((column) => (
          <ColumnView key={column.id} board={board} column={column} mode={mode} />
        ))}
      </div>
      <Sidebar onAddColumn={(title) => board.addColumn(title)} onOpenSettings={onOpenSettings} />
      {mode === "freeform" && <FreeformLayer board={board} />}
    </div>
  );
}
