// The notices the overlay shows at its top right: problems the user must know about and offers
// they answer. Each has a key; showing a notice again under its key replaces it in place.
import { signal, type ReadonlySignal } from "@preact/signals";

export interface NoticeAction {
  label: string;
  /** Drawn as the notice's main answer. */
  primary?: boolean;
  run: () => void;
}

export interface Notice {
  key: string;
  text: string;
  tone: "info" | "error";
  actions?: NoticeAction[];
}

export class NoticeStore {
  private readonly list = signal<readonly Notice[]>([]);

  get items(): ReadonlySignal<readonly Notice[]> {
    return this.list;
  }

  show(notice: Notice): void {
    const at = this.list.value.findIndex((shown) => shown.key === notice.key);
    if (at < 0) {
      this.list.value = [...this.list.value, notice];
      return;
    }
    const next = [...this.list.value];
    next[at] = notice;
    this.list.value = next;
  }

  dismiss(key: string): void {
    if (!this.list.value.some((shown) => shown.key === key)) return;
    this.list.value = this.list.value.filter((shown) => shown.key !== key);
  }
}

/** The page's notices. */
export const noticeStore = new NoticeStore();

/** A notice the user closes with "Dismiss". */
export function dismissible(notices: NoticeStore, notice: Omit<Notice, "actions">): Notice {
  return { ...notice, actions: [{ label: "Dismiss", run: () => notices.dismiss(notice.key) }] };
}
