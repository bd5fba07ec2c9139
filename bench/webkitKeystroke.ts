// A keystroke in a card's editor on a 2,000-card board, in the real program's own web engine:
// keys typed through the X server into kestro-automation, script time per key read by listeners
// added from outside through WebDriver, as the Chromium keystroke benchmark reads it. The engine's
// own environment variables given to this script (JSC_*, WEBKIT_*) reach the program, so that the
// script engine's tiers can be compared: bench/webkit_keystroke.sh runs each setting.
// Goal: median ≤ 2 ms.
import { seedStores } from "../tests/e2e/support/seed";
import { run, startDesktop } from "../tests/e2e/support/desktop";
import { openPageSession } from "../tests/e2e/support/webdriver";
import { boardOf } from "./boards";
import { typeInCard } from "./cardEditor";

const typed = "The quick brown fox jumps over the lazy dog, twice: the quick brown fox jumps.";
const editedCard = "card1234";

const levers = Object.entries(process.env).filter(([name]) => /^(JSC|WEBKIT)_/.test(name));
const desktop = await startDesktop({ windowManager: true, screen: "1600x900x24" });
desktop.env = { ...desktop.env, ...Object.fromEntries(levers) };
try {
  seedStores(desktop, {}, boardOf(2000));
  const page = await openPageSession(desktop);
  try {
    // The first listener of the event, and a task queued after its last: the views re-render
    // in a microtask the handler queues, which runs before this one.
    await typeInCard(
      desktop,
      page,
      editedCard,
      typed,
      `window.keystrokes = [];
       let start = 0;
       window.addEventListener("input", () => (start = performance.now()), true);
       window.addEventListener("input", () =>
         queueMicrotask(() => window.keystrokes.push(performance.now() - start)));`,
      "return window.keystrokes.length",
    );
    const keystrokes = await page.execute<number[]>("return window.keystrokes");
    // The engine's clock is coarse outside a cross-origin isolated page: its step is printed, and
    // the mean of many keys is the figure to read.
    const step = await page.execute<number>(`
      let least = Infinity, last = performance.now();
      for (let i = 0; i < 1e6 && least === Infinity; i++) {
        const now = performance.now();
        if (now > last) least = now - last;
      }
      return least;`);
    const sorted = [...keystrokes].sort((a, b) => a - b);
    const at = (share: number) =>
      sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
    const mean = keystrokes.reduce((sum, value) => sum + value, 0) / keystrokes.length;
    const load = (await run(desktop, "cat", ["/proc/loadavg"])).split(" ").slice(0, 3).join(", ");
    console.log(
      `  ${(levers.map(([k, v]) => `${k}=${v}`).join(" ") || "the program's own setting").padEnd(36)}` +
        ` median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, mean ${mean.toFixed(2)} ms,` +
        ` n=${keystrokes.length}, clock step ${step.toFixed(3)} ms, load ${load}`,
    );
  } finally {
    await page.close();
  }
} finally {
  await desktop.stop();
}
