// Whether a font draws Latin letters as letters. A symbol font may put its symbols where the letters
// are (and fontconfig then reports Latin coverage), so the drawn shapes are measured: in Latin
// lowercase, x, o, n and u share one height and l, d, h and k rise above it. A family without the
// letters at all measures as its fallback, which passes.
import { familyWithFallback } from "./fontStack";

const size = 40;
const xHeightLetters = ["x", "o", "n", "u"];
const ascenderLetters = ["l", "d", "h", "k"];
/** How far the x-height letters' tops may differ, and how far the ascenders rise at least. */
const spread = 0.1 * size;
const rise = 0.1 * size;

const known = new Map<string, boolean>();
let context: CanvasRenderingContext2D | null | undefined;

export function drawsLatinLetters(family: string): boolean {
  const cached = known.get(family);
  if (cached !== undefined) return cached;
  context ??= document.createElement("canvas").getContext("2d");
  // Unmeasurable here: the name keeps its own face, as before.
  if (!context) return true;
  const measuring = context;
  measuring.font = `${size}px ${familyWithFallback(family, "sans-serif")}`;
  const top = (letter: string) => measuring.measureText(letter).actualBoundingBoxAscent;
  const xHeights = xHeightLetters.map(top);
  const ascenders = ascenderLetters.map(top);
  const letters =
    Math.max(...xHeights) - Math.min(...xHeights) <= spread &&
    Math.min(...ascenders) - Math.max(...xHeights) >= rise;
  known.set(family, letters);
  return letters;
}
