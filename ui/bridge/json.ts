// JSON at the page's edges: text read from files and values sent to the host. Nothing here
// recurses without a bound, so a hostile file cannot exhaust the script's stack.

/** Deeper than any record of ours; the host refuses the same depth. */
export const maxJsonDepth = 256;

/** True when no array or object in `text` opens more than `limit` levels deep. */
export function nestingWithin(text: string, limit = maxJsonDepth): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c)
        i++; // the escaped character cannot end the string
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return false;
    } else if (c === 0x5d || c === 0x7d) depth--;
  }
  return true;
}

/** `JSON.parse`, refusing text nested deeper than `maxJsonDepth` as damaged. */
export function parseJson(text: string): unknown {
  if (!nestingWithin(text)) {
    throw new SyntaxError(`JSON nested deeper than ${maxJsonDepth} levels`);
  }
  return JSON.parse(text);
}

// In unicode mode a surrogate pair is one code point, so only lone halves match.
const loneSurrogates = /[\uD800-\uDFFF]/gu;

/**
 * A copy of a JSON value whose texts (keys included) hold no lone UTF-16 surrogate: each becomes
 * U+FFFD. Pasted text may carry one, and the host cannot encode it as UTF-8.
 */
export function wellFormed(value: unknown, depth = 0): unknown {
  if (typeof value === "string") return value.replace(loneSurrogates, "\uFFFD");
  if (typeof value !== "object" || value === null) return value;
  if (depth >= maxJsonDepth)
    throw new RangeError(`Value nested deeper than ${maxJsonDepth} levels`);
  if (Array.isArray(value)) return value.map((item) => wellFormed(item, depth + 1));
  return Object.fromEntries(
    Object.entries(value).map(([key, item]) => [
      wellFormed(key) as string,
      wellFormed(item, depth + 1),
    ]),
  );
}
