import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The page's protocol module is generated from protocol/protocol.json.
execFileSync(process.execPath, [fileURLToPath(new URL("scripts/protocol.mjs", import.meta.url))], {
  stdio: "inherit",
});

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
