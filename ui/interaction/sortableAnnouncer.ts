// What sortable lists say to assistive technology: a polite live region for the steps of a move
// by keys, and the descriptions lists point at.

export const announcements = {
  started: (item: string, list: string, otherLists: boolean) =>
    `Started dragging item ${item}. Use the arrow keys to move it within its list ${list}` +
    (otherLists ? ", or tab to another list in order to move the item into it" : ""),
  movedTo: (item: string, position: number, list: string) =>
    `Moved item ${item} to position ${position} in the list ${list}`,
  movedToEnd: (item: string, list: string) => `Moved item ${item} to the end of the list ${list}`,
  movedToBeginning: (item: string, list: string) =>
    `Moved item ${item} to the beginning of the list ${list}`,
  stopped: (item: string) => `Stopped dragging item ${item}`,
  noListBeyond: (item: string, list: string, first: boolean) =>
    `Item ${item} is already in the ${first ? "first" : "last"} list ${list}`,
};

export const listDescriptions = {
  enabled: "Tab to one the items and press space-bar or enter to start dragging it",
  disabled: "This is a disabled drag and drop list",
};

const descriptionIds = {
  enabled: "sortable-description-enabled",
  disabled: "sortable-description-disabled",
};

let region: HTMLElement | null = null;

/** The hidden elements, made once: the live region and the two descriptions. */
function ensureElements(): HTMLElement {
  if (region?.isConnected) return region;
  const holder = document.createElement("div");
  holder.className = "sortable-assistive";
  for (const key of ["enabled", "disabled"] as const) {
    const description = document.createElement("div");
    description.id = descriptionIds[key];
    description.textContent = listDescriptions[key];
    holder.append(description);
  }
  region = document.createElement("div");
  region.className = "sortable-announcement";
  region.setAttribute("aria-live", "polite");
  region.setAttribute("aria-atomic", "true");
  holder.append(region);
  document.body.append(holder);
  return region;
}

export function announce(text: string): void {
  ensureElements().textContent = text;
}

/** The id of the element that describes a list in this state. */
export function describedBy(enabled: boolean): string {
  ensureElements();
  return enabled ? descriptionIds.enabled : descriptionIds.disabled;
}
