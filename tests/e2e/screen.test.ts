// What the user sees, read back from the X server: the overlay over a patterned wallpaper, with
// and without a compositing manager. Screenshots go to test-output/screen/.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type Desktop,
  type Wallpaper,
  buildDir,
  run,
  startDesktop,
  waitFor,
  waitUntil,
} from "./support/desktop";
import {
  type Rgb,
  type Shot,
  backdropFaults,
  differences,
  dimmed,
  grabScreen,
  mismatches,
  pixel,
  screenPixel,
  screenSize,
  wallpaperAt,
} from "./support/screen";
import { seedStores } from "./support/seed";
import { openPageSession, type PageSession, pageHas, settledShell } from "./support/webdriver";
import { type Geometry, geometry, pressKeys, shownOverlay } from "./support/x11";

const wallpaper: Wallpaper = { tile: 64, colours: [0xc8783c, 0x3c8cdc] };
const shortcut = "ctrl+shift+k";
// A spot on the shell's padding, where the pointer rests between steps: nothing there hovers.
const rest = { x: 5, y: 5 };

const at = "2026-12-01T09:00:00.000Z";
const column = (id: string, title: string, order: number) => ({
  id,
  title,
  order,
  createdAt: at,
  updatedAt: at,
});
const card = (id: string, columnId: string, order: number, content: string, color: string) => ({
  id,
  content,
  color,
  columnId,
  order,
  createdAt: at,
  updatedAt: at,
});
const board = {
  columns: [column("todo", "To do", 0), column("done", "Done", 1)],
  cards: [
    card("c1", "todo", 0, "Water the plants", "mint"),
    card("c2", "todo", 1, "Call the plumber", "lemon"),
    card("c3", "done", 0, "Pay the rent", "rose"),
  ],
};

interface Session {
  desktop: Desktop;
  page: PageSession;
}

async function open(
  options: { compositor: boolean },
  beforeStart?: (desktop: Desktop) => void | Promise<void>,
) {
  const desktop = await startDesktop({ windowManager: true, wallpaper, ...options });
  await beforeStart?.(desktop);
  await run(desktop, "xdotool", ["mousemove", String(rest.x), String(rest.y)]);
  return { desktop, page: await openPageSession(desktop) };
}

async function close(s: Session | undefined) {
  await s?.page.close();
  await s?.desktop.stop();
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function shellVisible(page: PageSession): Promise<boolean> {
  return pageHas(page, ".shell.visible");
}

/** Waits for the shown overlay and for its entrance transition (.35 s) to end. */
async function settledOverlay(s: Session): Promise<Geometry> {
  // Generous: at start-up the page may still be loading its stores on a busy machine.
  const id = await waitFor(() => shownOverlay(s.desktop), 20_000, "the overlay window");
  await waitUntil(() => pageHas(s.page, settledShell), 20_000, "the shell");
  // The entrance's last frame on its way to the screen.
  await sleep(400);
  return geometry(s.desktop, id);
}

async function show(s: Session): Promise<Geometry> {
  await pressKeys(s.desktop, shortcut);
  return settledOverlay(s);
}

async function hide(s: Session) {
  await pressKeys(s.desktop, "Escape");
  await waitFor(async () => ((await shownOverlay(s.desktop)) ? undefined : true), 5_000, "hide");
}

/**
 * Screen rectangles of everything drawn over the shell's plain backdrop, widened by the reach of
 * each one's shadow.
 */
async function panels(page: PageSession, window: Geometry): Promise<Geometry[]> {
  const reach: [string, number][] = [
    [".column", 2],
    [".sidebar", 24],
    [".onboarding", 24],
    [".hint:not(.hint-hidden)", 24],
    [".welcome-toast", 24],
    [".dismiss-btn", 24],
    [".context-menu", 40],
  ];
  const rects = await page.execute<Geometry[]>(
    `return arguments[0].flatMap(([selector, margin]) =>
       [...document.querySelectorAll(selector)].map((element) => {
         const r = element.getBoundingClientRect();
         return { x: Math.floor(r.left) - margin, y: Math.floor(r.top) - margin,
                  width: Math.ceil(r.width) + 2 * margin, height: Math.ceil(r.height) + 2 * margin };
       }))`,
    [reach],
  );
  return rects.map((r) => ({ ...r, x: r.x + window.x, y: r.y + window.y }));
}

async function rectOf(page: PageSession, selector: string, window: Geometry): Promise<Geometry> {
  const r = await page.execute<Geometry>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.floor(r.left), y: Math.floor(r.top), width: Math.ceil(r.width), height: Math.ceil(r.height) };`,
    [selector],
  );
  return { ...r, x: r.x + window.x, y: r.y + window.y };
}

async function expectCleanBackdrop(s: Session, shot: Shot, window: Geometry) {
  const faults = backdropFaults(shot, wallpaper, await panels(s.page, window));
  expect(faults.examples).toEqual([]);
}

/**
 * The engine may rasterize a rounded corner or an icon's edge a little differently from one
 * frame to the next; a ghost covers whole areas. So one pixel in 2000 may differ.
 */
function expectSame(shot: Shot, reference: Shot, area?: Geometry) {
  const size = area ? area.width * area.height : shot.width * shot.height;
  const found = differences(shot, reference, area);
  expect(found.count, found.examples.join("; ")).toBeLessThanOrEqual(Math.floor(size / 2000));
}

/** A backdrop spot on the shell's right padding, beside every column. */
const backdropSpot = (window: Geometry) => ({
  x: window.x + window.width - 10,
  y: window.y + Math.floor(window.height / 2),
});

/** Every value the screen pixel at `spot` takes from just before `action` until `ms` later. */
async function pixelValues(
  desktop: Desktop,
  spot: { x: number; y: number },
  ms: number,
  action: () => Promise<unknown>,
): Promise<Rgb[]> {
  const probe = spawn(
    join(buildDir, "kestro-bench-pixel-probe"),
    ["trace", String(spot.x), String(spot.y), String(ms)],
    { env: desktop.env, stdio: ["ignore", "pipe", "inherit"] },
  );
  let seen = "";
  probe.stdout!.on("data", (chunk: Buffer) => (seen += chunk.toString()));
  const ended = new Promise((done) => probe.once("exit", done));
  await waitUntil(() => seen.startsWith("ready"), 10_000, "the pixel probe");
  await action();
  await ended;
  return [...seen.matchAll(/^pixel ([0-9a-f]{6})$/gm)].map(([, hex]) => {
    const value = parseInt(hex, 16);
    return [value >> 16, (value >> 8) & 0xff, value & 0xff];
  });
}

/**
 * Repaints the shell's whole backdrop for `frames` frames, a shade apart each time, then as before:
 * a web view that lays each frame over the last instead of replacing it turns the dim to black.
 */
async function expectDimKeptThroughRepaints(s: Session, window: Geometry, frames = 30) {
  const painted = await s.page.executeAsync<number>(
    `const done = arguments[arguments.length - 1];
     const shell = document.querySelector(".shell");
     let frame = 0;
     const step = () => {
       shell.style.background = frame % 2 ? "#0000008d" : "#0000008c";
       if (++frame < arguments[0]) return requestAnimationFrame(step);
       shell.style.background = "";
       requestAnimationFrame(() => requestAnimationFrame(() => done(frame)));
     };
     requestAnimationFrame(step);`,
    [frames],
  );
  expect(painted).toBe(frames);
  await sleep(300);
  const spot = backdropSpot(window);
  const expected = dimmed(wallpaperAt(wallpaper, spot.x, spot.y));
  const seen = await screenPixel(s.desktop, spot.x, spot.y);
  expect(
    seen.every((value, i) => Math.abs(value - expected[i]) <= 2),
    `after ${frames} frames seen [${seen}], wanted [${expected.map(Math.round)}]`,
  ).toBe(true);
}

/** The first show lays out and paints the page afresh; the bound allows for a loaded machine. */
const firstShowBoundMs = 8_000;

describe.each([true, false])(
  "the first show after start-up, compositing manager: %s",
  (compositor) => {
    let s: Session;
    afterAll(() => close(s));

    it(`dims the desktop within ${firstShowBoundMs / 1000} s of the shortcut`, async () => {
      s = await open({ compositor }, (desktop) => seedStores(desktop, {}, board));
      // The page has loaded the board and listens for the focus; the window was never shown.
      await waitUntil(() => pageHas(s.page, ".column"), 20_000, "the board");
      await sleep(1000);
      expect(await shownOverlay(s.desktop)).toBeUndefined();
      const spot = backdropSpot({ x: 0, y: 0, ...(await screenSize(s.desktop)) });
      const bare = wallpaperAt(wallpaper, spot.x, spot.y);
      expect(await screenPixel(s.desktop, spot.x, spot.y)).toEqual(bare);
      const expected = dimmed(bare);
      const near = (seen: Rgb) => seen.every((value, i) => Math.abs(value - expected[i]) <= 2);
      await pressKeys(s.desktop, shortcut);
      const pressed = Date.now();
      let seen = bare;
      while (!near(seen) && Date.now() - pressed < firstShowBoundMs) {
        seen = await screenPixel(s.desktop, spot.x, spot.y);
      }
      console.log(`first show dimmed the desktop after ${Date.now() - pressed} ms`);
      await grabScreen(s.desktop, `first-show-${compositor ? "composited" : "plain"}`);
      expect(near(seen), `seen [${seen}], wanted [${expected.map(Math.round)}]`).toBe(true);
    });
  },
);

describe("the overlay over the desktop, with a compositing manager", () => {
  let s: Session;
  let window: Geometry;
  let firstShow: Shot;
  let bareDesktop: Shot;

  beforeAll(async () => {
    // The overlay shows itself at start, so the bare desktop is taken before the program runs.
    s = await open({ compositor: true }, async (desktop) => {
      seedStores(desktop, { showOnLaunch: true }, board);
      bareDesktop = await grabScreen(desktop, "wallpaper");
    });
  });
  afterAll(() => close(s));

  it("starts from the bare wallpaper", () => {
    expect(mismatches(bareDesktop, (x, y) => wallpaperAt(wallpaper, x, y)).examples).toEqual([]);
  });

  it("dims the desktop to 45 %, and the faded hint leaves nothing", async () => {
    window = await settledOverlay(s);
    // The start-up hint fades 3.5 s after start, over .8 s.
    await waitUntil(() => pageHas(s.page, ".hint.hint-hidden"), 10_000, "the hint to fade");
    await sleep(1200);
    firstShow = await grabScreen(s.desktop, "shown");
    const spot = backdropSpot(window);
    const expected = dimmed(wallpaperAt(wallpaper, spot.x, spot.y));
    pixel(firstShow, spot.x, spot.y).forEach((value, i) =>
      expect(Math.abs(value - expected[i])).toBeLessThanOrEqual(2),
    );
    await expectCleanBackdrop(s, firstShow, window);
  });

  it("keeps the dim at 45 % however many frames repaint it", async () => {
    await expectDimKeptThroughRepaints(s, window);
  });

  it("looks the same at the next show and four shows later; the hint's place is as if it never was", async () => {
    const hint = await rectOf(s.page, ".hint", window);
    await hide(s);
    await show(s);
    const second = await grabScreen(s.desktop, "shown-again");
    expectSame(second, firstShow, hint);
    expectSame(second, firstShow);
    for (let n = 3; n <= 5; n++) {
      await hide(s);
      await show(s);
    }
    const fifth = await grabScreen(s.desktop, "shown-four-times-more");
    await expectCleanBackdrop(s, fifth, window);
    expectSame(fifth, firstShow);
  });

  it("leaves no trace where the pointer swept the board", async () => {
    const { x, y, width, height } = window;
    const points: [number, number][] = [];
    for (let i = 0; i <= 40; i++) {
      const along = x + Math.round((width - 1) * (i / 40));
      points.push([along, y + Math.round(height * (i % 2 ? 0.3 : 0.7))]);
      points.push([along, y + 15]);
    }
    for (const [px, py] of points) {
      await run(s.desktop, "xdotool", ["mousemove", "--sync", String(px), String(py)]);
    }
    await run(s.desktop, "xdotool", ["mousemove", "--sync", String(rest.x), String(rest.y)]);
    await sleep(600);
    const swept = await grabScreen(s.desktop, "pointer-swept");
    await expectCleanBackdrop(s, swept, window);
    expectSame(swept, firstShow);
  });

  it("leaves nothing of a card menu once it closes", async () => {
    const before = await grabScreen(s.desktop, "menu-before");
    const target = await rectOf(s.page, '[data-card-id="c1"], .card', window);
    const cx = String(target.x + Math.round(target.width / 2));
    const cy = String(target.y + Math.round(target.height / 2));
    await run(s.desktop, "xdotool", ["mousemove", "--sync", cx, cy, "click", "3"]);
    await waitUntil(() => pageHas(s.page, ".context-menu"), 5_000, "the card menu");
    const menu = await rectOf(s.page, ".context-menu", window);
    await sleep(400);
    await grabScreen(s.desktop, "menu-open");
    // A click beside the menu closes it and nothing else.
    await run(s.desktop, "xdotool", ["mousemove", "--sync", String(rest.x), String(rest.y)]);
    await run(s.desktop, "xdotool", ["click", "1"]);
    await waitUntil(
      () => s.page.execute<boolean>("return !document.querySelector('.context-menu')"),
      5_000,
      "the menu to close",
    );
    expect(await shellVisible(s.page)).toBe(true);
    await sleep(600);
    const after = await grabScreen(s.desktop, "menu-closed");
    expectSame(after, before, menu);
    expectSame(after, before);
  });

  it("leaves nothing of the old layout when a column is added", async () => {
    await s.page.execute(
      "document.querySelector('.sidebar-btn[aria-label=\"Add column\"]').click()",
    );
    await waitUntil(
      () => s.page.execute<boolean>("return document.activeElement?.className === 'add-input'"),
      5_000,
      "the column name field",
    );
    await run(s.desktop, "xdotool", ["type", "Later"]);
    await pressKeys(s.desktop, "Return");
    await waitUntil(
      async () =>
        (await s.page.execute<number>("return document.querySelectorAll('.column').length")) === 3,
      5_000,
      "the third column",
    );
    await sleep(800);
    const added = await grabScreen(s.desktop, "column-added");
    await expectCleanBackdrop(s, added, window);
    // Drawn afresh from a hidden window, the same layout must look the same.
    await hide(s);
    await show(s);
    expectSame(await grabScreen(s.desktop, "column-added-shown-again"), added);
  });
});

describe("the entrance, with a compositing manager", () => {
  let s: Session;
  beforeAll(async () => {
    s = await open({ compositor: true }, (desktop) => seedStores(desktop, {}, board));
    await waitUntil(() => pageHas(s.page, ".shell"), 10_000, "the overlay root");
  });
  afterAll(() => close(s));

  it("goes from the bare desktop to the dim through the fade's frames at every show", () =>
    expectStraightToDim(s));
});

describe("the welcome toast, with a compositing manager", () => {
  let s: Session;
  afterAll(() => close(s));

  it("leaves nothing once it ends", async () => {
    // A first run: the onboarding shows by itself.
    s = await open({ compositor: true });
    const window = await settledOverlay(s);
    // The blank board, then "Next" and "Finish", each drawn before the next click.
    for (const script of [
      "[...document.querySelectorAll('.onboarding .template-tile')].at(-1).click()",
      "document.querySelector('.onboarding .nav-main').click()",
      "document.querySelector('.onboarding .nav-main').click()",
    ]) {
      await s.page.execute(script);
      await new Promise((done) => setTimeout(done, 100));
    }
    const toast = await waitFor(
      async () =>
        (await pageHas(s.page, ".welcome-toast"))
          ? rectOf(s.page, ".welcome-toast", window)
          : undefined,
      5_000,
      "the welcome toast",
    );
    await grabScreen(s.desktop, "toast-shown");
    await waitUntil(
      () => s.page.execute<boolean>("return !document.querySelector('.welcome-toast')"),
      10_000,
      "the toast to end",
    );
    await sleep(1200);
    const ended = await grabScreen(s.desktop, "toast-ended");
    await expectCleanBackdrop(s, ended, window);
    await hide(s);
    await show(s);
    const fresh = await grabScreen(s.desktop, "toast-never-shown");
    // The toast stands below the columns, over nothing but the backdrop: all of its place is
    // compared.
    expectSame(ended, fresh, toast);
  });
});

describe("the overlay over the desktop, without a compositing manager", () => {
  let s: Session;
  beforeAll(async () => {
    s = await open({ compositor: false }, (desktop) => seedStores(desktop, {}, board));
    await waitUntil(() => pageHas(s.page, ".shell"), 10_000, "the overlay root");
  });
  afterAll(() => close(s));

  it("shows the desktop dimmed, not black, at every show", async () => {
    for (const n of [1, 2]) {
      const window = await show(s);
      const shot = await grabScreen(s.desktop, `no-compositor-show-${n}`);
      await expectCleanBackdrop(s, shot, window);
      await hide(s);
    }
  });

  it("keeps the dim at 45 % however many frames repaint it", async () => {
    const window = await show(s);
    await expectDimKeptThroughRepaints(s, window);
    await hide(s);
  });

  it("goes from the bare desktop straight to the dim at every show, with nothing between", () =>
    expectStraightToDim(s));

  it("goes from the dim straight back to the bare desktop at every hide, with nothing between", () =>
    expectStraightToBare(s));
});

/** The values a backdrop pixel may take between its bare and its dimmed look, and how far from each. */
async function backdropPath(s: Session) {
  const spot = backdropSpot({ x: 0, y: 0, ...(await screenSize(s.desktop)) });
  const bare = wallpaperAt(wallpaper, spot.x, spot.y);
  const dim = dimmed(bare);
  const onTheWay = (seen: Rgb) =>
    seen.every(
      (value, i) =>
        value >= Math.min(bare[i], dim[i]) - 2 && value <= Math.max(bare[i], dim[i]) + 2,
    );
  const distance = (seen: Rgb, to: Rgb) =>
    seen.reduce((sum, value, i) => sum + Math.abs(value - to[i]), 0);
  return { spot, bare, dim, onTheWay, distance };
}

/**
 * Over three shows, watches every value one backdrop pixel takes: each lies between the bare
 * desktop and its dim, none goes back towards the bare desktop, and the last is the dim. The fade
 * reaches the screen: however few frames a slow machine draws, its first steps are distinct
 * values (a fade whose clock ran on while its first frames stalled jumps to the dim).
 */
async function expectStraightToDim(s: Session) {
  const { spot, bare, dim, onTheWay, distance } = await backdropPath(s);
  const distanceToDim = (seen: Rgb) => distance(seen, dim);
  const between = (seen: Rgb) => distance(seen, bare) > 6 && distanceToDim(seen) > 6;
  for (const n of [1, 2, 3]) {
    const seen = await pixelValues(s.desktop, spot, 10_000, () => pressKeys(s.desktop, shortcut));
    await settledOverlay(s);
    expect(
      seen.filter((value) => !onTheWay(value)),
      `show ${n}`,
    ).toEqual([]);
    expect(
      seen.filter(between).length,
      `show ${n}: ${JSON.stringify(seen)}`,
    ).toBeGreaterThanOrEqual(3);
    // A stale frame from the last hide shown first would dim and then undim again.
    const backwards = seen.filter(
      (value, k) => k > 0 && distanceToDim(value) > distanceToDim(seen[k - 1]) + 6,
    );
    expect(backwards, `show ${n}: ${JSON.stringify(seen)}`).toEqual([]);
    expect(
      seen.at(-1)!.every((value, i) => Math.abs(value - dim[i]) <= 2),
      `show ${n}`,
    ).toBe(true);
    await hide(s);
  }
}

/**
 * Over three hides, watches every value one backdrop pixel takes: each lies between the dim and
 * the bare desktop (a window uncovered and not yet repainted shows black), none goes back towards
 * the dim, and the last is the bare desktop.
 */
async function expectStraightToBare(s: Session) {
  const { spot, bare, dim, onTheWay, distance } = await backdropPath(s);
  const near = (seen: Rgb, to: Rgb) => seen.every((value, i) => Math.abs(value - to[i]) <= 2);
  for (const n of [1, 2, 3]) {
    await show(s);
    // A loaded machine may draw the dim well after the page has shown it.
    await waitUntil(
      async () => near(await screenPixel(s.desktop, spot.x, spot.y), dim),
      10_000,
      "the dim",
    );
    const seen = await pixelValues(s.desktop, spot, 3_000, () => pressKeys(s.desktop, "Escape"));
    await waitFor(async () => ((await shownOverlay(s.desktop)) ? undefined : true), 5_000, "hide");
    expect(
      seen.filter((value) => !onTheWay(value)),
      `hide ${n}: ${JSON.stringify(seen)}`,
    ).toEqual([]);
    const backwards = seen.filter(
      (value, k) => k > 0 && distance(value, bare) > distance(seen[k - 1], bare) + 6,
    );
    expect(backwards, `hide ${n}: ${JSON.stringify(seen)}`).toEqual([]);
    expect(near(seen.at(-1)!, bare), `hide ${n}`).toBe(true);
  }
}

describe("a board of 2,000 cards over the desktop, without a compositing manager", () => {
  let s: Session;
  const large = {
    columns: Array.from({ length: 10 }, (_, i) => column(`col${i}`, `Column ${i}`, i)),
    cards: Array.from({ length: 2000 }, (_, i) =>
      card(`card${i}`, `col${i % 10}`, Math.floor(i / 10), `Task ${i}\nwith a second line`, "mint"),
    ),
  };
  beforeAll(async () => {
    s = await open({ compositor: false }, (desktop) => seedStores(desktop, {}, large));
    await waitUntil(() => pageHas(s.page, ".card"), 30_000, "the board");
  });
  afterAll(() => close(s));

  it("goes from the bare desktop straight to the dim at every show, with nothing between", () =>
    expectStraightToDim(s));
});
