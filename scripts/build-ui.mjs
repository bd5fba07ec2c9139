// Bundles the UI layer into dist/: index.html, main.js (+ chunks loaded on first use), main.css.
import { build } from "esbuild";
import { execFileSync } from "node:child_process";
import { copyFile, mkdir, rm } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { fontFacesPlugin } from "./font-faces.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(root, "dist");

execFileSync(process.execPath, [join(root, "scripts/protocol.mjs")], { stdio: "inherit" });
await rm(dist, { recursive: true, force: true });
await mkdir(dist, { recursive: true });
await build({
  entryPoints: { main: join(root, "ui/main.tsx") },
  outdir: dist,
  bundle: true,
  splitting: true,
  format: "esm",
  target: "es2022",
  minify: true,
  sourcemap: false,
  jsx: "automatic",
  jsxImportSource: "preact",
  chunkNames: "chunks/[name]-[hash]",
  loader: { ".woff2": "file" },
  assetNames: "assets/[name]-[hash]",
  plugins: [fontFacesPlugin],
  logLevel: "warning",
});
await copyFile(join(root, "ui/index.html"), join(dist, "index.html"));
