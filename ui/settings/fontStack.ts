// The typefaces a user can choose and the font stack the board draws with.
import type { FontFamilyId, Settings } from "../model/settings";

export interface FontChoice {
  id: FontFamilyId;
  label: string;
  /** The label's own typeface on its button. */
  style: string;
}

export const fontChoices: readonly FontChoice[] = [
  {
    id: "default",
    label: "Default",
    style: '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
  },
  { id: "handwritten", label: "Handwritten", style: '"Caveat", cursive' },
  { id: "mono", label: "Mono", style: '"JetBrains Mono", monospace' },
  { id: "futuristic", label: "Futuristic", style: '"Orbitron", sans-serif' },
  { id: "custom", label: "Custom", style: "inherit" },
];

export interface FontStack {
  /** The board's font-family value. */
  stack: string;
  /** What card text sizes are multiplied by. */
  scale: number;
}

const defaultStack = '-apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif';
const customFallback = '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';

const builtInStacks: Record<Exclude<FontFamilyId, "custom">, FontStack> = {
  default: { stack: defaultStack, scale: 1 },
  handwritten: { stack: '"Caveat", cursive', scale: 1.45 },
  mono: { stack: '"JetBrains Mono", monospace', scale: 1 },
  futuristic: { stack: '"Orbitron", sans-serif', scale: 1 },
};

/**
 * A family name as a CSS string. Any text a user types or a font reports must stay one name: an
 * unescaped quote or backslash would make the whole value invalid, and the browser would then keep
 * the previous typeface without a word.
 */
export function cssFamilyName(name: string): string {
  let quoted = '"';
  for (const char of name) {
    const code = char.codePointAt(0)!;
    if (char === '"' || char === "\\") quoted += `\\${char}`;
    // Line breaks and other control characters only as escapes; the blank ends the escape.
    else if (code < 0x20 || code === 0x7f) quoted += `\\${code.toString(16)} `;
    else quoted += char;
  }
  return `${quoted}"`;
}

/** The named family, then `fallback`. */
export function familyWithFallback(name: string, fallback: string): string {
  return `${cssFamilyName(name)}, ${fallback}`;
}

export function fontStackFor({
  fontFamily,
  customFontName,
}: Pick<Settings, "fontFamily" | "customFontName">): FontStack {
  if (fontFamily === "custom" && customFontName !== "") {
    return { stack: familyWithFallback(customFontName, customFallback), scale: 1 };
  }
  return Object.hasOwn(builtInStacks, fontFamily)
    ? builtInStacks[fontFamily as keyof typeof builtInStacks]
    : builtInStacks.default;
}
