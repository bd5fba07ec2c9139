// Which parts of the overlay count as "on a panel" for the background rules.

/** A press or click on one of these (or inside one) is not on the background. */
export const insidePanelClasses = [
  "column",
  "sidebar",
  "ff-card",
  "context-menu",
  "modal",
  "add-form",
  "onboarding",
] as const;

/** A double click inside one of these is not a background double click. */
export const freeformBackgroundExclusions = [
  "ff-card",
  "column",
  "sidebar",
  "modal",
  "add-form",
] as const;

/** True when `target` or one of its ancestors carries one of `classes`. */
export function isInsideAny(target: EventTarget | null, classes: readonly string[]): boolean {
  if (!(target instanceof Element)) return false;
  return target.closest(classes.map((name) => `.${name}`).join(",")) !== null;
}
