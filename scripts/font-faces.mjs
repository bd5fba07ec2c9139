// The three display faces ship inside the program, so no text ever waits on the network: weights
// 400 and 600, Latin and Latin Extended only, woff2 only. The page imports "kestro:font-faces.css";
// this esbuild plugin writes its @font-face rules from the font packages' own metadata.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const packages = ["caveat", "jetbrains-mono", "orbitron"];
const weights = [400, 600];
const subsets = ["latin", "latin-ext"];

const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));

export function fontFaceRules() {
  const rules = [];
  for (const id of packages) {
    const folder = `node_modules/@fontsource/${id}`;
    const { family, subsets: offered } = readJson(join(root, folder, "metadata.json"));
    const ranges = readJson(join(root, folder, "unicode.json"));
    for (const subset of subsets.filter((name) => offered.includes(name))) {
      for (const weight of weights) {
        rules.push(`@font-face {
  font-family: "${family}";
  font-style: normal;
  font-weight: ${weight};
  font-display: swap;
  src: url("./${folder}/files/${id}-${subset}-${weight}-normal.woff2") format("woff2");
  unicode-range: ${ranges[subset]};
}`);
      }
    }
  }
  return rules.join("\n");
}

export const fontFacesPlugin = {
  name: "font-faces",
  setup(build) {
    build.onResolve({ filter: /^kestro:font-faces\.css$/ }, ({ path }) => ({
      path,
      namespace: "font-faces",
    }));
    build.onLoad({ filter: /.*/, namespace: "font-faces" }, () => ({
      contents: fontFaceRules(),
      loader: "css",
      resolveDir: root,
    }));
  },
};
