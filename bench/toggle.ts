// Shortcut press, sent through the X server, to the first frame with the overlay's shell visible,
// in the real program; beside it the floor, the same press showing a bare GTK window.
// Run through bench/toggle.sh. Goal: median ≤ 35 ms. The page starts its entrance when the window
// gains the focus, so a window manager that is slow to hand over the focus shows in the figure.
import { spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { createInterface } from "node:readline";
import {
  buildDir,
  type Desktop,
  startDesktop,
  stopProcess,
  waitFor,
} from "../tests/e2e/support/desktop";
import { seedStores } from "../tests/e2e/support/seed";
import { openPageSession, type PageSession } from "../tests/e2e/support/webdriver";
import { shownOverlay } from "../tests/e2e/support/x11";
import { figureRow } from "./figures";

const toggles = 20;
const shortcut = "ctrl+shift+k";

/** Presses keys through one long-lived xdotool, so that no process start sits in the figure. */
function keyboard(desktop: Desktop) {
  const xdotool = spawn("xdotool", ["-"], {
    env: desktop.env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  return {
    press(): number {
      const at = Date.now();
      xdotool.stdin!.write(`key ${shortcut}\n`);
      return at;
    },
    stop: () => stopProcess(xdotool),
  };
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function measureProgram(desktop: Desktop): Promise<number[]> {
  seedStores(desktop);
  const page: PageSession = await openPageSession(desktop);
  const keys = keyboard(desktop);
  try {
    await waitFor(
      async () =>
        (await page.execute<boolean>("return !!document.querySelector('.shell')"))
          ? true
          : undefined,
      10_000,
      "the overlay root",
    );
    // The frame callback right after the shell turns visible is the frame that first shows it.
    await page.execute(`
      window.__frames = [];
      let shown = false;
      new MutationObserver(() => {
        const now = !!document.querySelector('.shell.visible');
        if (now && !shown) requestAnimationFrame(() => window.__frames.push(Date.now()));
        shown = now;
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['class'] });`);
    const figures: number[] = [];
    for (let i = 0; i < toggles; i++) {
      const pressed = keys.press();
      const frame = await waitFor(
        async () => (await page.execute<number[]>("return window.__frames"))[i],
        5_000,
        "the shell's first frame",
      );
      figures.push(frame - pressed);
      // The second press hides it again, after the page's exit transition.
      await sleep(300);
      keys.press();
      await waitFor(
        async () => ((await shownOverlay(desktop)) ? undefined : true),
        5_000,
        "the hide",
      );
      await sleep(200);
    }
    return figures;
  } finally {
    await keys.stop();
    await page.close();
  }
}

async function measureFloor(desktop: Desktop): Promise<number[]> {
  const bare: ChildProcess = spawn(join(buildDir, "kestro-bench-bare-window"), [], {
    env: desktop.env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const frames: number[] = [];
  let ready = false;
  createInterface({ input: bare.stdout! }).on("line", (line) => {
    if (line === "ready") ready = true;
    if (line.startsWith("frame ")) frames.push(Number(line.slice(6)));
  });
  const keys = keyboard(desktop);
  try {
    await waitFor(() => (ready ? true : undefined), 10_000, "the bare window");
    const figures: number[] = [];
    for (let i = 0; i < toggles; i++) {
      const pressed = keys.press();
      const frame = await waitFor(() => frames[i], 5_000, "the bare window's frame");
      figures.push(frame - pressed);
      await sleep(300);
      keys.press();
      await sleep(300);
    }
    return figures;
  } finally {
    await keys.stop();
    await stopProcess(bare);
  }
}

const report = (name: string, figures: number[]) =>
  console.log(figureRow(name.padEnd(28), figures));

console.log(`Shortcut press to first frame shown (goal: median ≤ 35 ms), ${toggles} toggles each:`);
for (const windowManager of [false, true]) {
  const desktop = await startDesktop({ windowManager });
  try {
    const program = await measureProgram(desktop);
    const floor = await measureFloor(desktop);
    console.log(windowManager ? "with a window manager (openbox):" : "without a window manager:");
    report("  Kestro, shell visible", program);
    report("  floor: bare GTK window", floor);
  } finally {
    await desktop.stop();
  }
}
