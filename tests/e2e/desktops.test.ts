// The hidden overlay on each kind of desktop, seen from another program's window beside it: it
// starts hidden (as at every login) and must take none of that window's clicks, keys, focus or
// space, before and after a show.
import { afterAll, describe, expect, it } from "vitest";
import {
  type Compositor,
  type Desktop,
  type WindowManager,
  run,
  startDesktop,
  waitFor,
  waitUntil,
} from "./support/desktop";
import { differences, grabScreen, type Shot } from "./support/screen";
import { card, seedStores, twoColumns } from "./support/seed";
import { openPageSession, type PageSession, pageHas } from "./support/webdriver";
import {
  type Witness,
  focusedWindow,
  geometry,
  pressKeys,
  shownOverlay,
  startWitness,
} from "./support/x11";

const shortcut = "ctrl+shift+k";
const board = twoColumns(card("c1", "todo", 0, "Water the plants"));

const desktops: { name: string; windowManager: WindowManager; compositor?: Compositor }[] = [
  { name: "openbox", windowManager: "openbox" },
  { name: "openbox + xcompmgr", windowManager: "openbox", compositor: "xcompmgr" },
  { name: "openbox + picom", windowManager: "openbox", compositor: "picom" },
  { name: "xfwm4 with its compositor", windowManager: "xfwm4" },
  { name: "i3", windowManager: "i3" },
  { name: "mutter", windowManager: "mutter" },
];

/** Clicks at three spots of the witness and types two keys; returns what reached it. */
async function clickAndType(desktop: Desktop, witness: Witness): Promise<string[]> {
  const area = await geometry(desktop, witness.id);
  witness.take();
  for (const [fx, fy] of [
    [0.25, 0.25],
    [0.5, 0.5],
    [0.75, 0.75],
  ]) {
    const x = String(area.x + Math.round(area.width * fx));
    const y = String(area.y + Math.round(area.height * fy));
    await run(desktop, "xdotool", ["mousemove", "--sync", x, y, "click", "1"]);
  }
  await pressKeys(desktop, "a");
  await pressKeys(desktop, "b");
  return waitFor(
    () => {
      const seen = witness.seen();
      const count = (kind: string) => seen.filter((k) => k === kind).length;
      return count("ButtonPress") >= 3 && count("KeyPress") >= 2 ? witness.take() : undefined;
    },
    5_000,
    "three clicks and two keys at the other window",
    async () => `it saw ${JSON.stringify(witness.seen())}`,
  );
}

const count = (kinds: string[], kind: string) => kinds.filter((k) => k === kind).length;

/** The screen once the desktop has stopped changing it (a window manager's own fade-ins). */
async function settledScreen(desktop: Desktop, name: string): Promise<Shot> {
  let last = await grabScreen(desktop, name);
  return waitFor(
    async () => {
      await new Promise((done) => setTimeout(done, 300));
      const now = await grabScreen(desktop, name);
      const same = differences(now, last).count === 0;
      last = now;
      return same ? now : undefined;
    },
    15_000,
    "a still screen",
  );
}

/** No pixel of the hidden overlay reaches the screen: it looks as before the program started. */
function expectUntouched(shot: Shot, reference: Shot) {
  const found = differences(shot, reference);
  expect(found.count, found.examples.join("; ")).toBe(0);
}

describe.each(desktops)("the hidden overlay on $name", ({ windowManager, compositor }) => {
  let desktop: Desktop | undefined;
  let page: PageSession | undefined;
  let witness: Witness | undefined;
  afterAll(async () => {
    await witness?.stop();
    await page?.close();
    await desktop?.stop();
  });

  it("leaves another program's window its clicks, keys, focus and size, before and after a show", async () => {
    desktop = await startDesktop({
      windowManager,
      compositor,
      wallpaper: { tile: 64, colours: [0xc8783c, 0x3c8cdc] },
    });
    const d = desktop;
    seedStores(d, {}, board);
    witness = await startWitness(d, { x: 300, y: 250, width: 400, height: 300 });
    const w = witness;
    await run(d, "xdotool", ["windowactivate", "--sync", w.id]);
    await waitUntil(async () => (await focusedWindow(d)) === w.id, 5_000, "the witness's focus");
    const size = await geometry(d, w.id);
    const label = (step: string) => `${windowManager}-${compositor ?? "alone"}-${step}`;
    const bare = await settledScreen(d, label("before-start"));

    // Started hidden, with its board loaded.
    page = await openPageSession(d);
    const p = page;
    await waitUntil(() => pageHas(p, ".column"), 20_000, "the board");
    expect(await shownOverlay(d)).toBeUndefined();
    await p.execute(
      `window.reached = [];
       for (const kind of ["keydown", "mousedown", "focus"])
         window.addEventListener(kind, () => window.reached.push(kind), true);`,
    );

    const before = await clickAndType(d, w);
    expect(count(before, "ButtonPress")).toBe(3);
    expect(count(before, "KeyPress")).toBe(2);
    expect(await focusedWindow(d)).toBe(w.id);
    expect(await geometry(d, w.id)).toEqual(size);
    expect(await p.execute<string[]>("return window.reached")).toEqual([]);
    expectUntouched(await grabScreen(d, label("started-hidden")), bare);

    // The shortcut shows the board with the keyboard; Escape hides it.
    await pressKeys(d, shortcut);
    const id = await waitFor(() => shownOverlay(d), 20_000, "the overlay");
    await waitUntil(async () => (await focusedWindow(d)) === id, 5_000, "the overlay's focus");
    await waitUntil(() => pageHas(p, ".shell.visible"), 10_000, "the shell");
    await pressKeys(d, "Escape");
    await waitFor(async () => ((await shownOverlay(d)) ? undefined : true), 5_000, "the hide");

    // The keyboard is back with the window that had it, and so are the clicks.
    await waitUntil(async () => (await focusedWindow(d)) === w.id, 5_000, "the focus back");
    await p.execute("window.reached = []");
    const after = await clickAndType(d, w);
    expect(count(after, "ButtonPress")).toBe(3);
    expect(count(after, "KeyPress")).toBe(2);
    expect(await geometry(d, w.id)).toEqual(size);
    expect(await p.execute<string[]>("return window.reached")).toEqual([]);
    expectUntouched(await grabScreen(d, label("hidden-again")), bare);
  });
});
