// A second start of `kestro` while the program runs: from its exec until it has ended, the
// running instance having read the hand-over and answered (before it toggles). Beside it the
// floor, /bin/true started the same way, and the first start's time to its tray icon.
// Run through bench/instance.sh. Goal: median ≤ 10 ms on a quiet machine.
import { spawn, spawnSync } from "node:child_process";
import { performance } from "node:perf_hooks";
import { startDesktop, programPath, stopProcess, waitFor } from "../tests/e2e/support/desktop";
import { seedStores } from "../tests/e2e/support/seed";
import { startWatcher } from "../tests/e2e/support/tray";
import { median } from "./figures";

const runs = 50;

function timed(program: string, env: NodeJS.ProcessEnv): number {
  const began = performance.now();
  const result = spawnSync(program, [], { env, stdio: "ignore" });
  const ms = performance.now() - began;
  if (result.status !== 0) throw new Error(`${program} ended with ${result.status}`);
  return ms;
}

const desktop = await startDesktop({ windowManager: true });
const watcher = await startWatcher(desktop);
seedStores(desktop);
const began = performance.now();
const first = spawn(programPath("kestro"), [], { env: desktop.env, stdio: "ignore" });
try {
  await waitFor(() => (watcher.registered().length > 0 ? true : undefined), 30_000, "the tray");
  const toTray = performance.now() - began;
  const floor = Array.from({ length: runs }, () => timed("/bin/true", desktop.env));
  const second = Array.from({ length: runs }, () => timed(programPath("kestro"), desktop.env));
  const row = (what: string, ms: number) => console.log(`${what.padEnd(44)} ${ms.toFixed(1)} ms`);
  row(`second start → answered → exit (median of ${runs})`, median(second));
  row(`  slowest of the ${runs}`, Math.max(...second));
  row(`/bin/true, the exec floor (median of ${runs})`, median(floor));
  row("first start → tray icon", toTray);
  console.log("goal: second start ≤ 10 ms (median, quiet machine)");
} finally {
  await stopProcess(first);
  await watcher.stop();
  await desktop.stop();
}
