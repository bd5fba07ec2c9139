// The strip of board-level commands at the right edge of the board.
import { useEffect, useRef, useState } from "preact/hooks";
import { AddColumnIcon, GearIcon } from "./icons";
import { nextFrame } from "./nextFrame";

interface SidebarProps {
  /** Called with a trimmed, non-empty name. */
  onAddColumn: (title: string) => void;
  onOpenSettings: () => void;
}

export function Sidebar({ onAddColumn, onOpenSettings }: SidebarProps) {
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState("");
  const field = useRef<HTMLInputElement>(null);
  // Enter or Escape removes the field, and a removed field may still report a blur: only the
  // first ending counts.
  const open = useRef(false);

  useEffect(() => (adding ? nextFrame(() => field.current?.focus()) : undefined), [adding]);

  const close = () => {
    open.current = false;
    setAdding(false);
    setName("");
  };
  const commit = (text: string) => {
    if (!open.current) return;
    const title = text.trim();
    if (title) onAddColumn(title);
    close();
  };

  return (
    <div class="sidebar">
      {adding ? (
        <div class="add-form">
          <input
            ref={field}
            class="add-input"
            placeholder="Column name"
            value={name}
            onInput={(event) => setName(event.currentTarget.value)}
            onBlur={(event) => commit(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") commit(event.currentTarget.value);
              // Escape is left to travel on: the overlay hides as well.
              else if (event.key === "Escape") close();
            }}
          />
        </div>
      ) : (
        <button
          class="sidebar-btn"
          aria-label="Add column"
          onClick={() => {
            open.current = true;
            setName("");
            setAdding(true);
          }}
        >
          <AddColumnIcon size={18} />
        </button>
      )}
      <button class="sidebar-btn settings-btn" aria-label="Settings" onClick={onOpenSettings}>
        <GearIcon size={18} />
      </button>
    </div>
  );
}
