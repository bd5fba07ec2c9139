// Reads the screen back from the X server, pixel by pixel, and compares what a user would see.
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { type Desktop, type Wallpaper, run } from "./desktop";
import type { Geometry } from "./x11";

export const screenshotDir = join(
  dirname(fileURLToPath(import.meta.url)),
  "../../../test-output/screen",
);

export type Rgb = [number, number, number];

export interface Shot {
  width: number;
  height: number;
  /** Packed RGB, row by row. */
  data: Buffer;
}

export async function screenSize(desktop: Desktop): Promise<{ width: number; height: number }> {
  const info = await run(desktop, "xdpyinfo", []);
  const [, width, height] = /dimensions:\s+(\d+)x(\d+) pixels/.exec(info)!.map(Number);
  return { width, height };
}

/** One pixel as the X server holds it at this moment. */
export async function screenPixel(desktop: Desktop, x: number, y: number): Promise<Rgb> {
  const text = await run(desktop, "import", [
    "-window",
    "root",
    "-crop",
    `1x1+${x}+${y}`,
    "-depth",
    "8",
    "txt:-",
  ]);
  const [, r, g, b] = /\((\d+),(\d+),(\d+)/.exec(text)!.map(Number);
  return [r, g, b];
}

async function readScreen(desktop: Desktop, folder: string): Promise<Shot> {
  const { width, height } = await screenSize(desktop);
  const raw = join(folder, "screen.rgb");
  await run(desktop, "import", ["-window", "root", "-depth", "8", `rgb:${raw}`]);
  return { width, height, data: readFileSync(raw) };
}

/**
 * The whole screen as the X server holds it, once it has stopped changing (the web view may
 * present its frames a little after the page has changed); also saved as
 * test-output/screen/<name>.png.
 */
export async function grabScreen(desktop: Desktop, name: string): Promise<Shot> {
  const folder = mkdtempSync(join(tmpdir(), "kestro-shot-"));
  try {
    let shot = await readScreen(desktop, folder);
    for (let tries = 0; tries < 20; tries++) {
      await new Promise((done) => setTimeout(done, 250));
      const next = await readScreen(desktop, folder);
      const still = next.data.equals(shot.data);
      shot = next;
      if (still) break;
    }
    mkdirSync(screenshotDir, { recursive: true });
    await run(desktop, "convert", [
      "-size",
      `${shot.width}x${shot.height}`,
      "-depth",
      "8",
      `rgb:${join(folder, "screen.rgb")}`,
      join(screenshotDir, `${name}.png`),
    ]);
    return shot;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

export function pixel(shot: Shot, x: number, y: number): Rgb {
  const at = (y * shot.width + x) * 3;
  return [shot.data[at], shot.data[at + 1], shot.data[at + 2]];
}

export function wallpaperAt(wallpaper: Wallpaper, x: number, y: number): Rgb {
  const colour =
    wallpaper.colours[(Math.floor(x / wallpaper.tile) + Math.floor(y / wallpaper.tile)) % 2];
  return [(colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff];
}

/** What the shell's backdrop (black at 0x8c/0xff) leaves visible of the colour below it. */
export function dimmed([r, g, b]: Rgb): Rgb {
  const kept = 1 - 0x8c / 0xff;
  return [r * kept, g * kept, b * kept];
}

export interface Mismatch {
  count: number;
  /** The largest difference in a channel among them. */
  worst: number;
  /** The first few, as "x,y seen [..] wanted [..]". */
  examples: string[];
}

const tolerance = 2;

function inside(rects: Geometry[], x: number, y: number): boolean {
  return rects.some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
}

/**
 * Counts the pixels of `area` (the whole screen by default) that differ from `expected` by more
 * than 2 in a channel, leaving out the `skip` rectangles.
 */
export function mismatches(
  shot: Shot,
  expected: (x: number, y: number) => Rgb,
  skip: Geometry[] = [],
  area: Geometry = { x: 0, y: 0, width: shot.width, height: shot.height },
): Mismatch {
  const result: Mismatch = { count: 0, worst: 0, examples: [] };
  for (let y = area.y; y < area.y + area.height; y++) {
    for (let x = area.x; x < area.x + area.width; x++) {
      if (inside(skip, x, y)) continue;
      const seen = pixel(shot, x, y);
      const wanted = expected(x, y);
      const off = Math.max(...seen.map((value, i) => Math.abs(value - wanted[i])));
      if (off <= tolerance) continue;
      result.count++;
      result.worst = Math.max(result.worst, off);
      if (result.examples.length < 5) {
        result.examples.push(`${x},${y} seen [${seen}] wanted [${wanted.map(Math.round)}]`);
      }
    }
  }
  return result;
}

/** Pixels of `area` in `shot` that differ from the same pixels of `reference`. */
export function differences(shot: Shot, reference: Shot, area?: Geometry): Mismatch {
  return mismatches(shot, (x, y) => pixel(reference, x, y), [], area);
}

/** Pixels outside `panels` (each widened by `margin` for its shadow) that are not the dimmed wallpaper. */
export function backdropFaults(
  shot: Shot,
  wallpaper: Wallpaper,
  panels: Geometry[],
  margin = 24,
): Mismatch {
  const widened = panels.map((r) => ({
    x: r.x - margin,
    y: r.y - margin,
    width: r.width + 2 * margin,
    height: r.height + 2 * margin,
  }));
  return mismatches(shot, (x, y) => dimmed(wallpaperAt(wallpaper, x, y)), widened);
}
