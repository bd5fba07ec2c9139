/** Time in base 36 plus up to five random base-36 characters; unique within a board. */
export function newId(): string {
  return Date.now().toString(36) + Math.random().toString(36).slice(2, 7);
}

/** The current UTC time, ISO 8601 with milliseconds. */
export function nowIso(): string {
  return new Date().toISOString();
}
