// The one place at the overlay's top right where notices stand: problems the user must know
// about and offers to answer. Other notices (the update notices) are passed in as children.
import type { ComponentChildren } from "preact";
import type { NoticeStore } from "../model/notices";

interface NoticesProps {
  notices: NoticeStore;
  /** Distance from the window's right edge, as a CSS length. */
  right: string;
  children?: ComponentChildren;
}

export function Notices({ notices, right, children }: NoticesProps) {
  return (
    <div class="notices" role="status" aria-live="polite" style={{ right }}>
      {children}
      {notices.items.value.map((notice) => (
        <div key={notice.key} class={notice.tone === "error" ? "notice error" : "notice"}>
          <span class="notice-text">{notice.text}</span>
          {notice.actions?.map((action) => (
            <button
              key={action.label}
              class={action.primary ? "notice-btn primary" : "notice-btn secondary"}
              onClick={action.run}
            >
              {action.label}
            </button>
          ))}
        </div>
      ))}
    </div>
  );
}
