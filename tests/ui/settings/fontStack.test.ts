import { describe, expect, it } from "vitest";
import { cssFamilyName, fontChoices, fontStackFor } from "../../../ui/settings/fontStack";

const systemStack = '-apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif';
const customFallback = '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';

describe("the board's font stack", () => {
  it.each([
    { fontFamily: "default", customFontName: "", stack: systemStack, scale: 1 },
    { fontFamily: "handwritten", customFontName: "", stack: '"Caveat", cursive', scale: 1.45 },
    { fontFamily: "mono", customFontName: "", stack: '"JetBrains Mono", monospace', scale: 1 },
    { fontFamily: "futuristic", customFontName: "", stack: '"Orbitron", sans-serif', scale: 1 },
    {
      fontFamily: "custom",
      customFontName: "Fira Code",
      stack: `"Fira Code", ${customFallback}`,
      scale: 1,
    },
    { fontFamily: "custom", customFontName: "", stack: systemStack, scale: 1 },
    // A name kept while another face is chosen does not count.
    {
      fontFamily: "mono",
      customFontName: "Fira Code",
      stack: '"JetBrains Mono", monospace',
      scale: 1,
    },
    { fontFamily: "comic", customFontName: "", stack: systemStack, scale: 1 },
    { fontFamily: "toString", customFontName: "", stack: systemStack, scale: 1 },
  ])("$fontFamily with $customFontName: $stack at $scale", (c) => {
    const settings = { fontFamily: c.fontFamily as "custom", customFontName: c.customFontName };
    expect(fontStackFor(settings)).toEqual({ stack: c.stack, scale: c.scale });
  });

  it("offers five choices, each label drawn in its own face", () => {
    expect(fontChoices.map(({ id, label, style }) => [id, label, style])).toEqual([
      ["default", "Default", '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif'],
      ["handwritten", "Handwritten", '"Caveat", cursive'],
      ["mono", "Mono", '"JetBrains Mono", monospace'],
      ["futuristic", "Futuristic", '"Orbitron", sans-serif'],
      ["custom", "Custom", "inherit"],
    ]);
  });
});

describe("a family name as CSS", () => {
  // What the browser makes of these is proven in the browser tests; here, the text written.
  it.each([
    { name: "Arial", css: '"Arial"' },
    { name: 'My "Quoted" Font', css: '"My \\"Quoted\\" Font"' },
    { name: "Back\\slash", css: '"Back\\\\slash"' },
    { name: "Two\nLines\t", css: '"Two\\a Lines\\9 "' },
    { name: "nul\0", css: '"nul\\0 "' },
    { name: "Ünïcødé 字体", css: '"Ünïcødé 字体"' },
  ])("$name", ({ name, css }) => {
    expect(cssFamilyName(name)).toBe(css);
  });
});
