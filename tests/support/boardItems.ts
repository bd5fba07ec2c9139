// Columns and cards for tests, complete and with fixed times.
import type { Card, Column } from "../../ui/model/types";

export const T0 = "2026-01-01T00:00:00.000Z";

/** A column titled by its id. */
export const column = (id: string, order: number): Column => ({
  id,
  title: id,
  order,
  createdAt: T0,
  updatedAt: T0,
});

/** A lemon card reading "note <id>"; `extra` sets anything else. */
export const card = (
  id: string,
  columnId: string,
  order: number,
  extra: Partial<Card> = {},
): Card => ({
  id,
  content: `note ${id}`,
  color: "lemon",
  columnId,
  order,
  createdAt: T0,
  updatedAt: T0,
  ...extra,
});
