// Compresses every file of dist/ with Brotli into a C++ asset table.
// Usage: node scripts/embed-assets.mjs <dist folder> <output .cpp>
import { readdir, readFile, writeFile } from "node:fs/promises";
import { join, relative, sep } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [distDir, outFile] = process.argv.slice(2);
if (!distDir || !outFile) {
  console.error("usage: embed-assets.mjs <dist> <out.cpp>");
  process.exit(2);
}

async function listFiles(dir) {
  const entries = await readdir(dir, { withFileTypes: true });
  const files = await Promise.all(
    entries.map((e) => (e.isDirectory() ? listFiles(join(dir, e.name)) : [join(dir, e.name)])),
  );
  return files.flat().sort();
}

const files = await listFiles(distDir);
if (!files.some((f) => relative(distDir, f) === "index.html")) {
  console.error(`embed-assets: ${distDir}/index.html is missing; build the UI first`);
  process.exit(1);
}

let arrays = "";
let entries = "";
for (const [i, file] of files.entries()) {
  const raw = await readFile(file);
  const packed = brotliCompressSync(raw, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
    },
  });
  const path = relative(distDir, file).split(sep).join("/");
  const bytes = [];
  for (let j = 0; j < packed.length; j += 24)
    bytes.push(Array.from(packed.subarray(j, j + 24)).join(","));
  arrays += `alignas(16) const unsigned char kData${i}[] = {\n${bytes.join(",\n")}\n};\n`;
  entries += `    {${JSON.stringify(path)}, {kData${i}, ${packed.length}}, ${raw.length}},\n`;
}

const source = `// Generated from dist/ by scripts/embed-assets.mjs. Do not edit.
#include "lib/bridge/assets.hpp"

namespace kestro::assets {
namespace {
${arrays}
const PackedAsset kAssets[] = {
${entries}};
}  // namespace

std::span<const PackedAsset> packaged() { return kAssets; }

}  // namespace kestro::assets
`;

let previous = "";
try {
  previous = await readFile(outFile, "utf8");
} catch {}
if (previous !== source) await writeFile(outFile, source);
