import { defineConfig } from "vitest/config";

const fontFaces = "kestro:font-faces.css";

// Unit and component tests: no host, no real browser.
export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  // The bundle writes the shipped faces' rules under this name; tests draw no text in them.
  plugins: [
    {
      name: "font-faces",
      resolveId: (id) => (id === fontFaces ? `\0${fontFaces}` : undefined),
      load: (id) => (id === `\0${fontFaces}` ? "" : undefined),
    },
  ],
  test: {
    include: ["tests/ui/**/*.test.ts", "tests/ui/**/*.test.tsx"],
    environment: "happy-dom",
  },
});
