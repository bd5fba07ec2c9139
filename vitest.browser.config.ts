import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The page's protocol module is generated from protocol/protocol.json.
execFileSync(process.execPath, [fileURLToPath(new URL("scripts/protocol.mjs", import.meta.url))], {
  stdio: "inherit",
});

// Browser tests drive Debian's chromium against the built UI without a host.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
