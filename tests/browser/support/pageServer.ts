// Serves a built page the way the host does (with its content security policy) and starts
// Debian's chromium; for the browser tests and the benchmarks alike.
import { randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { dirname, extname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser } from "playwright-core";

const dist = join(dirname(fileURLToPath(import.meta.url)), "../../../dist");

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
};

export function contentSecurityPolicy(nonce: string): string {
  return `default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-${nonce}'; font-src 'self'; connect-src 'self'`;
}

export interface PageServer {
  url: string;
  close(): Promise<void>;
}

/**
 * Serves dist/ (or another folder laid out like it) on 127.0.0.1 at a free port; every page gets
 * a fresh style nonce. An isolated page (a benchmark's) reads the clock in microseconds.
 */
export async function servePage(folder = dist, { isolated = false } = {}): Promise<PageServer> {
  if (!existsSync(join(folder, "main.js"))) {
    throw new Error(
      `${folder}/main.js is missing (dist/ is built by \`node scripts/build-ui.mjs\`)`,
    );
  }
  const server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const file = normalize(join(folder, path === "/" ? "index.html" : path));
    if (!file.startsWith(folder + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      let body: Buffer | string = await readFile(file);
      const nonce = randomBytes(16).toString("base64");
      if (file.endsWith(".html")) {
        body = body.toString("utf8").replaceAll("__KESTRO_STYLE_NONCE__", nonce);
      }
      response.writeHead(200, {
        "Content-Type": contentTypes[extname(file)] ?? "application/octet-stream",
        "Content-Security-Policy": contentSecurityPolicy(nonce),
        ...(isolated && {
          "Cross-Origin-Opener-Policy": "same-origin",
          "Cross-Origin-Embedder-Policy": "require-corp",
        }),
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

/** Headless, scroll bars are hidden unless `scrollBars` asks for them, as the overlay draws them. */
export function launchBrowser({ scrollBars = false } = {}): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    ignoreDefaultArgs: scrollBars ? ["--hide-scrollbars"] : [],
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}
