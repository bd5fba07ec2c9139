import { defineConfig } from "vitest/config";

// Unit and component tests: no host, no real browser.
export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  test: {
    include: ["tests/ui/**/*.test.ts", "tests/ui/**/*.test.tsx"],
    environment: "happy-dom",
  },
});
