// Figures of the shipped program (build/kestro, which runs kestro-host), taken from outside it as a
// user meets it: the screen read back from the X server, the memory and CPU time the kernel counts,
// the tray as a desktop sees it, the files on disk. Each figure is printed beside its floor, and the
// goals' figures of the run as ratios in one table at its end; none passes or fails. Run through
// bench/outside.sh.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { createServer, type Server } from "node:http";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { createInterface } from "node:readline";
import {
  buildDir,
  type Desktop,
  programPath,
  startDesktop,
  stopProcess,
  waitFor,
} from "../tests/e2e/support/desktop";
import { startPulses } from "../tests/e2e/support/busyPage";
import { childrenOf, cpuShare, programPid } from "../tests/e2e/support/procs";
import { seedStores } from "../tests/e2e/support/seed";
import { choose, trayOwner } from "../tests/e2e/support/tray";
import { openPageSession } from "../tests/e2e/support/webdriver";
import { pressKeys, shownOverlay } from "../tests/e2e/support/x11";
import { boardOf } from "./boards";
import { typeInCard } from "./cardEditor";

const shows = Number(process.env.KESTRO_BENCH_SHOWS ?? 20);
const starts = Number(process.env.KESTRO_BENCH_STARTS ?? 5);
// The boards the show figures are taken with, e.g. "200" to try a lever quickly.
const showBoards = (process.env.KESTRO_BENCH_CARDS ?? "200,2000").split(",").map(Number);
// How long the cold show waits hidden, and the idle memory and hidden CPU figures wait, in seconds;
// shorter only to try the bench out.
const coldAfter = Number(process.env.KESTRO_BENCH_COLD_AFTER ?? 90) * 1000;
const idleFor = Number(process.env.KESTRO_BENCH_IDLE_FOR ?? 60) * 1000;
const coldShows = Number(process.env.KESTRO_BENCH_COLD_SHOWS ?? 2);
const screen = { width: 1600, height: 900 };
// A backdrop pixel: below the columns' headers, right of the sidebar, where every show changes it.
const watched = { x: 1500, y: 860 };
const wallpaper = { tile: 64, colours: [0x3a7bd5, 0xe0a030] as [number, number] };
const tool = (name: string) => join(buildDir, name);
// Run from the checkout (outside.sh goes there): this script is bundled to a scratch folder first.
const distDir = join(process.cwd(), "dist");
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// ---- boards -------------------------------------------------------------------------------------

const colours = ["lemon", "rose", "mint", "sky", "lavender", "peach", "slate", "amber"];
const words = "plan review ship write call check fix draft send book update test clean".split(" ");

/** A board of `count` cards over five columns, with notes of one to four lines. */
function board(count: number) {
  const at = "2026-12-01T09:00:00.000Z";
  const columns = ["Inbox", "To do", "Doing", "Waiting", "Done"].map((title, order) => ({
    id: `c${order}`,
    title,
    order,
    createdAt: at,
    updatedAt: at,
  }));
  const cards = Array.from({ length: count }, (_, i) => ({
    id: `k${i}`,
    content: Array.from(
      { length: 1 + (i % 4) },
      (_, line) => `${words[(i + line) % words.length]} item ${i} line ${line + 1}`,
    ).join("\n"),
    color: colours[i % colours.length],
    columnId: columns[i % columns.length].id,
    order: Math.floor(i / columns.length),
    createdAt: at,
    updatedAt: at,
  }));
  return { columns, cards };
}

// ---- processes ----------------------------------------------------------------------------------

/**
 * The engine's own environment variables given to this script (JSC_*, WEBKIT_*), passed on to the
 * program, so that a lever can be measured before it is built in.
 */
function engineLevers(): [string, string][] {
  return Object.entries(process.env).filter(
    (entry): entry is [string, string] => /^(JSC|WEBKIT)_/.test(entry[0]) && !!entry[1],
  );
}

/** The desktop's environment with the engine levers added. */
const withLevers = (env: NodeJS.ProcessEnv) => ({ ...env, ...Object.fromEntries(engineLevers()) });

/** The levers in force, for a figure's heading. */
function leversNamed(): string {
  const levers = engineLevers();
  return levers.length ? `, with ${levers.map(([k, v]) => `${k}=${v}`).join(" ")}` : "";
}

function lines(child: ChildProcess, onLine: (line: string) => void) {
  createInterface({ input: child.stdout! }).on("line", onLine);
}

function start(
  desktop: Desktop,
  binary: string,
  args: string[] = [],
  env = desktop.env,
): ChildProcess {
  // Its own session: helpers that leave the parent's tree are still counted by their session.
  return spawn(binary, args, {
    env,
    stdio: ["ignore", "pipe", "ignore"],
    detached: true,
  });
}

interface Stat {
  pid: number;
  name: string;
  parent: number;
  session: number;
  cpuTicks: number;
}

function stat(pid: number, path = `/proc/${pid}/stat`): Stat | undefined {
  try {
    const text = readFileSync(path, "utf8");
    const close = text.lastIndexOf(")");
    const fields = text.slice(close + 2).split(" ");
    return {
      pid,
      name: text.slice(text.indexOf("(") + 1, close),
      parent: Number(fields[1]),
      session: Number(fields[3]),
      cpuTicks: Number(fields[11]) + Number(fields[12]),
    };
  } catch {
    return undefined;
  }
}

/** The process, everything below it, and everything left in its session. */
function tree(root: number): Stat[] {
  const all = readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map((entry) => stat(Number(entry)))
    .filter((entry): entry is Stat => !!entry);
  const found = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const entry of all) {
      if (!found.has(entry.pid) && (found.has(entry.parent) || entry.session === root)) {
        found.add(entry.pid);
        grew = true;
      }
    }
  }
  return all.filter((entry) => found.has(entry.pid));
}

/** Waits until the whole tree has used under 20 ms of CPU in half a second. */
async function quiet(root: number) {
  const ticks = () => tree(root).reduce((sum, entry) => sum + entry.cpuTicks, 0);
  let before = ticks();
  for (let tries = 0; tries < 60; tries++) {
    await sleep(500);
    const now = ticks();
    if (now - before <= 2) return;
    before = now;
  }
}

interface Memory {
  name: string;
  pss: number;
  anonymous: number;
}

function memory(pid: number, name: string): Memory | undefined {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = (field: string) =>
      Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0);
    return { name, pss: kb("Pss"), anonymous: kb("Pss_Anon") };
  } catch {
    return undefined;
  }
}

function treeMemory(root: number): Memory[] {
  return tree(root)
    .map((entry) => memory(entry.pid, entry.name))
    .filter((entry): entry is Memory => !!entry && entry.pss > 0);
}

/** A desktop's StatusNotifierWatcher; resolves registrations with the wall-clock time seen. */
async function trayWatcher(desktop: Desktop) {
  const script = join(process.cwd(), "tests/e2e/support/status_notifier_watcher.py");
  // Debian's Python: it has the GObject bindings.
  const child = spawn("/usr/bin/python3", [script], {
    env: desktop.env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  let ready = false;
  let registered: number | undefined;
  lines(child, (line) => {
    if (line === "ready") ready = true;
    if (line.startsWith("registered ") && registered === undefined) registered = Date.now();
  });
  await waitFor(() => (ready ? true : undefined), 60_000, "the tray watcher");
  return {
    registered: () => waitFor(() => registered, 60_000, "the tray registration"),
    stop: () => stopProcess(child),
  };
}

// ---- figures ------------------------------------------------------------------------------------

function median(values: number[]): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const ms = (value: number) => `${value.toFixed(1).padStart(7)} ms`;
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(", ");
const mb = (kb: number) => `${(kb / 1024).toFixed(1).padStart(6)} MB`;

function spread(values: number[]): string {
  if (values.length === 0) return "n=0";
  const sorted = [...values].sort((a, b) => a - b);
  return `min ${sorted[0].toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)}, n=${values.length}`;
}

// ---- goals --------------------------------------------------------------------------------------

/** The goals, each a ratio to another figure taken in the same run (or a share of a core). */
const goalRows: [figure: string, goal: string][] = [
  ["warm show, 200 cards, xcompmgr", "≤ 1.1 × the reference"],
  ["warm show, 2,000 cards, xcompmgr", "≤ 1.25 × the reference"],
  ["cold show after 90 s hidden, 200 cards", "≤ 1.5 × the reference"],
  ["idle memory 60 s after a show and hide, 200 cards", "≤ 0.6 × Chromium --app"],
  ["hidden web process CPU over 60 s, any state", "< 1 % of a core"],
  ["keystroke → next paint, 2,000 cards against 20", "≤ 1.2 ×"],
  ["cold start → page running and tray registered", "≤ 1.3 × the bare web view"],
];
const goalFigures = new Map<string, string>();

/** Records a goal's figure of this run, or why it could not be taken. */
function taken(figure: string, now: string) {
  goalFigures.set(figure, now);
}

const ratio = (value: number, against: number, unit: (value: number) => string) =>
  `${(value / against).toFixed(2)} ×  (${unit(value).trim()} against ${unit(against).trim()})`;

function printGoals() {
  console.log(`=== goals, each figure as a ratio taken in this run   load ${load()}`);
  const width = Math.max(...goalRows.map(([figure]) => figure.length));
  for (const [figure, goal] of goalRows) {
    const now = goalFigures.get(figure) ?? "not taken in this run";
    console.log(`  ${figure.padEnd(width)}   ${goal.padEnd(26)}   ${now}`);
  }
}

interface Shows {
  /** The first show after start-up: its first changed pixel, undefined when it changed none. */
  startUpShow: number | undefined;
  first: number[];
  /** The first changed pixel of the shows after the first. */
  warm: number[];
  settled: number[];
  /** Press to the moment another window became the active one, for the shows that changed one. */
  focused: number[];
  /** Which shows (1 = the first after start) left the screen unchanged. */
  unchanged: number[];
  /** CPU time of each show and its hide, in ms, by process name: the first show, and the rest. */
  cpu: Map<string, number[]>;
}

/** CPU time used so far by each process of the tree, in ms, by name. */
function cpuByName(root: number): Map<string, number> {
  const used = new Map<string, number>();
  const add = (name: string, ticks: number) => used.set(name, (used.get(name) ?? 0) + ticks * 10);
  for (const entry of tree(root)) {
    add(entry.name, entry.cpuTicks);
    if (entry.name !== "WebKitWebProces") continue;
    // Where the web process spends it: painting tiles, putting layers together, the page itself.
    for (const thread of threads(entry.pid)) add(`  ${thread.name}`, thread.cpuTicks);
  }
  return used;
}

/** The threads of a process, those of one kind ("llvmpipe-0", "llvmpipe-1") under one name. */
function threads(pid: number): Stat[] {
  let ids: string[] = [];
  try {
    ids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
  return ids
    .map((id) => stat(Number(id), `/proc/${pid}/task/${id}/stat`))
    .filter((entry): entry is Stat => !!entry)
    .map((entry) => ({ ...entry, name: entry.name.replace(/-\d+$/, "") }));
}

/** Presses the shortcut `shows` times; the first changed pixel and the settled pixel of each. */
async function pressShows(desktop: Desktop, root?: number, count = shows): Promise<Shows> {
  const probe = spawn(
    tool("kestro-bench-pixel-probe"),
    ["toggle", String(count), String(watched.x), String(watched.y)],
    { env: desktop.env, stdio: ["ignore", "pipe", "inherit"] },
  );
  const figures: Shows = {
    startUpShow: undefined,
    first: [],
    warm: [],
    settled: [],
    focused: [],
    unchanged: [],
    cpu: new Map(),
  };
  let seen = 0;
  let before = root ? cpuByName(root) : undefined;
  lines(probe, (line) => {
    const [word, a, b, c] = line.split(" ");
    if (word !== "show") return;
    seen++;
    // Read once the show has settled: each share is one show with the hide before it.
    if (root && before) {
      const now = cpuByName(root);
      for (const [name, ms] of now) {
        const list = figures.cpu.get(name) ?? [];
        list.push(ms - (before.get(name) ?? 0));
        figures.cpu.set(name, list);
      }
      before = now;
    }
    if (a === "none") {
      figures.unchanged.push(seen);
    } else {
      if (seen === 1) figures.startUpShow = Number(a);
      else figures.warm.push(Number(a));
      figures.first.push(Number(a));
      figures.settled.push(Number(b));
      if (c !== "none") figures.focused.push(Number(c));
    }
  });
  const code = await new Promise<number | null>((done) => probe.once("exit", done));
  if (code !== 0) throw new Error(`the pixel probe ended with ${code}`);
  return figures;
}

async function kestroShows(desktop: Desktop, cards: number) {
  seedStores(desktop, {}, board(cards));
  const tray = await trayWatcher(desktop);
  const program = start(desktop, programPath("kestro"), [], withLevers(desktop.env));
  try {
    await tray.registered();
    // The page loads the board after the tray is up; wait until every process is idle.
    await quiet(program.pid!);
    return await pressShows(desktop, program.pid!);
  } finally {
    await stopProcess(program);
    await tray.stop();
  }
}

/** Shows of one of the bench's own windows, which prints "ready" once the shortcut is its. */
async function benchWindowShows(desktop: Desktop, program: string, args: string[] = []) {
  const window = start(desktop, tool(program), args);
  let ready = false;
  lines(window, (line) => (ready ||= line === "ready"));
  try {
    await waitFor(() => (ready ? true : undefined), 60_000, program);
    return await pressShows(desktop);
  } finally {
    await stopProcess(window);
  }
}

/** The bench's screen, under openbox, with or without xcompmgr and the wallpaper. */
function benchDesktop(options: { compositor: boolean; wallpaper: boolean }) {
  return startDesktop({
    windowManager: true,
    compositor: options.compositor,
    ...(options.wallpaper ? { wallpaper } : {}),
    screen: `${screen.width}x${screen.height}x24`,
  });
}

/** One set of shows: the warm shows' first and settled pixel, then where the time went. */
function printShows(name: string, figures: Shows) {
  console.log(
    `  ${name.padEnd(30)} first ${ms(median(figures.warm))}  settled ${ms(median(figures.settled))}` +
      `   (first: ${spread(figures.warm)})`,
  );
  if (figures.focused.length > 0) {
    console.log(
      `      press → window made active: median ${ms(median(figures.focused))}   (${spread(figures.focused)})`,
    );
  }
  const startUp = figures.startUpShow;
  console.log(
    `      first show after start-up: ${startUp === undefined ? "no change seen" : ms(startUp)}`,
  );
  if (figures.unchanged.length > 0) {
    console.log(`      shows that left the screen unchanged: ${figures.unchanged.join(", ")}`);
  }
  for (const [process, used] of figures.cpu) {
    // A thread row only where a show costs something; a thread that ended is missing.
    if (process.startsWith(" ") && !(median(used.slice(1)) >= 10)) continue;
    console.log(
      `      CPU of ${process.padEnd(18)} first show ${ms(used[0])}, later shows' median ${ms(median(used.slice(1)))}`,
    );
  }
}

let referenceTaken: Promise<number> | undefined;

/**
 * The reference the show goals are set against, on a desktop with a compositing manager: the
 * overlay's shell alone in a bare web view, mapped at each show and kept mapped; the faster warm
 * median of the two. Taken once a run, its rows printed then.
 */
function reference(desktop: Desktop): Promise<number> {
  referenceTaken ??= (async () => {
    const mapped = await benchWindowShows(desktop, "kestro-bench-reference-window", ["map"]);
    printShows("reference, mapped at each show", mapped);
    const kept = await benchWindowShows(desktop, "kestro-bench-reference-window", ["keep"]);
    printShows("reference, kept mapped", kept);
    return Math.min(median(mapped.warm), median(kept.warm));
  })();
  return referenceTaken;
}

async function showFigures(compositors: boolean[]) {
  console.log(
    `=== shortcut → first changed screen pixel (XTest press, XGetImage every 0.25 ms), median of ${shows}` +
      ` shows but the first after start-up${leversNamed()}`,
  );
  console.log("    'settled' is the pixel's last change before it held still for 300 ms.");
  for (const compositor of compositors) {
    const desktop = await benchDesktop({ compositor, wallpaper: true });
    try {
      console.log(compositor ? "openbox + xcompmgr:" : "openbox, no compositor:");
      printShows(
        "floor: bare GTK window",
        await benchWindowShows(desktop, "kestro-bench-bare-window"),
      );
      // The reference's translucent shell needs a compositing manager to look as it should.
      const floor = compositor ? await reference(desktop) : undefined;
      for (const cards of showBoards) {
        const name = `Kestro, ${cards} cards`;
        // One series that cannot finish must not take the other figures with it.
        const figures = await kestroShows(desktop, cards).catch((error: unknown) => {
          console.log(`  ${name.padEnd(30)} no figure: ${String(error)}`);
          return undefined;
        });
        if (!figures) continue;
        printShows(name, figures);
        if (floor !== undefined) {
          taken(
            `warm show, ${cards.toLocaleString("en")} cards, xcompmgr`,
            ratio(median(figures.warm), floor, ms),
          );
        }
      }
    } finally {
      await desktop.stop();
    }
  }
}

/**
 * The first show after the overlay has been hidden for a while (`coldAfter`), each after a show
 * and hide, with a compositing manager, beside the reference's warm show.
 */
async function coldShowFigures() {
  console.log(
    `=== cold show: shortcut → first changed screen pixel after ${coldAfter / 1000} s hidden, 200 cards,` +
      ` openbox + xcompmgr, median of ${coldShows}${leversNamed()}`,
  );
  const desktop = await benchDesktop({ compositor: true, wallpaper: true });
  try {
    const floor = await reference(desktop);
    seedStores(desktop, {}, board(200));
    const tray = await trayWatcher(desktop);
    const program = start(desktop, programPath("kestro"), [], withLevers(desktop.env));
    try {
      await tray.registered();
      await quiet(program.pid!);
      await pressShows(desktop, undefined, 1);
      const cold: number[] = [];
      for (let i = 0; i < coldShows; i++) {
        await sleep(coldAfter);
        const figures = await pressShows(desktop, undefined, 1);
        cold.push(...figures.first);
        console.log(
          `  cold show ${i + 1}: ${figures.first.length ? ms(figures.first[0]) : "no change seen"}   load ${load()}`,
        );
      }
      if (cold.length > 0) {
        taken("cold show after 90 s hidden, 200 cards", ratio(median(cold), floor, ms));
      }
    } finally {
      await stopProcess(program);
      await tray.stop();
    }
  } finally {
    await desktop.stop();
  }
}

/** Serves dist/ on loopback, with a first page that stores the board where the page reads it. */
async function serveBundle(seed: object): Promise<{ server: Server; url: string }> {
  const types: Record<string, string> = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".css": "text/css",
    ".svg": "image/svg+xml",
  };
  const seedPage = `<!doctype html><script>
localStorage.setItem("kestro-board", ${JSON.stringify(JSON.stringify(seed))});
localStorage.setItem("kestro-settings", ${JSON.stringify(JSON.stringify({ showOnLaunch: false }))});
location.replace("/");
</script>`;
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://localhost").pathname;
    if (path === "/seed") {
      response.writeHead(200, { "content-type": "text/html" }).end(seedPage);
      return;
    }
    const file = normalize(join(distDir, path === "/" ? "index.html" : path));
    try {
      if (!file.startsWith(distDir)) throw new Error("outside");
      // Read first: a folder or a missing file answers 404, not a second set of headers.
      const body = readFileSync(file);
      response.writeHead(200, {
        "content-type": types[extname(file)] ?? "application/octet-stream",
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return { server, url: `http://127.0.0.1:${port}/seed` };
}

/** The tree's memory after `ms`: each process's, as if run alone, and the load then. */
async function settledMemory(
  child: ChildProcess,
  ms = 10_000,
): Promise<[Memory[], number, string]> {
  await sleep(ms);
  const alone = footprintAlone(tree(child.pid!).map((entry) => entry.pid));
  return [treeMemory(child.pid!), alone, load()];
}

/**
 * Idle memory with the 200-card board: Kestro's a while (`idleFor`) after a show and hide, beside
 * Chromium's app mode showing the same bundle and board and a bare web view, each that long after
 * its start.
 */
async function memoryFigures() {
  console.log(
    `=== idle memory: PSS summed over every process, ${idleFor / 1000} s after a show and hide (the` +
      ` others: after their start), 200-card board, openbox + xcompmgr${leversNamed()}`,
  );
  const desktop = await benchDesktop({ compositor: true, wallpaper: true });
  const profile = mkdtempSync(join(tmpdir(), "kestro-bench-chromium-"));
  const { server, url } = await serveBundle(board(200));
  try {
    const figures: [string, Memory[], number, string][] = [];
    seedStores(desktop, {}, board(200));
    const tray = await trayWatcher(desktop);
    const measure = async (
      name: string,
      binary: string,
      args: string[] = [],
      env = desktop.env,
      before?: (child: ChildProcess) => Promise<void>,
    ) => {
      const child = start(desktop, binary, args, env);
      try {
        await before?.(child);
        figures.push([name, ...(await settledMemory(child, idleFor))]);
      } finally {
        await stopProcess(child);
      }
    };
    await measure("Kestro", programPath("kestro"), [], withLevers(desktop.env), async (child) => {
      await tray.registered();
      await quiet(child.pid!);
      await pressShows(desktop, undefined, 1);
    });
    await tray.stop();
    // Run as root, Chromium refuses to start with its sandbox.
    const sandbox = process.getuid?.() === 0 ? ["--no-sandbox"] : [];
    await measure("Chromium --app", "chromium", [
      ...sandbox,
      `--user-data-dir=${profile}`,
      "--no-first-run",
      "--no-default-browser-check",
      "--password-store=basic",
      `--app=${url}`,
    ]);
    await measure("bare WebKitGTK, empty page", tool("kestro-bench-bare-webview"));
    const total = (entries: Memory[]) => entries.reduce((sum, entry) => sum + entry.pss, 0);
    const chromium = total(figures[1][1]);
    for (const [name, entries, alone, loadThen] of figures) {
      const goal = name === "Kestro" ? `   goal ≤ ${mb(chromium * 0.6)} (0.6 × Chromium)` : "";
      console.log(
        `  ${name.padEnd(28)} ${mb(total(entries))} over ${entries.length} processes${goal}`,
      );
      console.log(`      as if run alone           ${mb(alone)}   load ${loadThen}`);
      if (name === "Chromium --app") continue;
      for (const entry of entries) {
        console.log(
          `      ${entry.name.padEnd(24)} PSS ${mb(entry.pss)}   of which anonymous ${mb(entry.anonymous)}`,
        );
      }
    }
    console.log(`  ratio Kestro / Chromium: ${(total(figures[0][1]) / chromium).toFixed(2)}`);
    taken(
      "idle memory 60 s after a show and hide, 200 cards",
      ratio(total(figures[0][1]), chromium, mb),
    );
    console.log(
      `  ratio as if each ran alone: ${(figures[0][2] / figures[1][2]).toFixed(2)}` +
        "   (PSS falls when other programs on the machine map the same libraries)",
    );
  } finally {
    server.close();
    rmSync(profile, { recursive: true, force: true });
    await desktop.stop();
  }
}

interface Mapping {
  name: string;
  /** The path of a mapped file; none for anonymous memory. */
  file?: string;
  pss: number;
  rss: number;
  anonymous: number;
}

/** A process's mappings summed by what they map: a library's file name, "[heap]", "[anon]"... */
function mappings(pid: number): Mapping[] {
  const byName = new Map<string, Mapping>();
  let current: Mapping | undefined;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (header) {
      const path = header[1];
      const file = path.startsWith("/") ? path : undefined;
      const name = path === "" ? "[anon]" : file ? file.split("/").pop()! : path;
      current = byName.get(path || name) ?? { name, file, pss: 0, rss: 0, anonymous: 0 };
      byName.set(path || name, current);
      continue;
    }
    const field = /^(Pss|Rss|Anonymous):\s+(\d+) kB/.exec(line);
    if (field && current) {
      const key = ({ Pss: "pss", Rss: "rss", Anonymous: "anonymous" } as const)[field[1]]!;
      current[key] += Number(field[2]);
    }
  }
  return [...byName.values()].sort((a, b) => b.pss - a.pss);
}

/**
 * The processes' memory as if nothing else ran: their anonymous pages, and each mapped file's
 * resident pages once. PSS shares a library's pages with every other program mapping it, so it
 * falls when another web engine runs beside the one measured.
 */
function footprintAlone(pids: number[]): number {
  let anonymous = 0;
  const files = new Map<string, number>();
  for (const pid of pids) {
    for (const mapping of mappings(pid)) {
      anonymous += mapping.anonymous;
      if (!mapping.file) continue;
      const shared = mapping.rss - mapping.anonymous;
      files.set(mapping.file, Math.max(files.get(mapping.file) ?? 0, shared));
    }
  }
  return anonymous + [...files.values()].reduce((sum, kb) => sum + kb, 0);
}

/**
 * Where Kestro's idle memory lies: each process's largest mappings, 10 s after start with the
 * 200-card board. The engine's own environment variables (JSC_*, WEBKIT_*) given to this script
 * reach the program, so that a lever can be measured before it is built in.
 */
async function mappingFigures() {
  console.log("=== idle memory by mapping, 10 s after start, 200-card board" + leversNamed());
  const desktop = await benchDesktop({ compositor: false, wallpaper: false });
  desktop.env = withLevers(desktop.env);
  try {
    seedStores(desktop, {}, board(200));
    const tray = await trayWatcher(desktop);
    const child = start(desktop, programPath("kestro"));
    try {
      await sleep(10_000);
      const processes = tree(child.pid!);
      let total = 0;
      for (const entry of processes) {
        const figure = memory(entry.pid, entry.name);
        if (!figure || figure.pss === 0) continue;
        total += figure.pss;
        console.log(
          `  ${entry.name.padEnd(24)} PSS ${mb(figure.pss)}   of which anonymous ${mb(figure.anonymous)}`,
        );
        for (const mapping of mappings(entry.pid).slice(0, 12)) {
          console.log(
            `      ${mapping.name.slice(0, 36).padEnd(36)} ${mb(mapping.pss)}   anonymous ${mb(mapping.anonymous)}`,
          );
        }
      }
      console.log(`  Kestro in all                ${mb(total)}   load ${load()}`);
      const alone = footprintAlone(processes.map((entry) => entry.pid));
      console.log(
        `  the same as if run alone     ${mb(alone)}   (anonymous + each file's pages once)`,
      );
    } finally {
      await stopProcess(child);
      await tray.stop();
    }
  } finally {
    await desktop.stop();
  }
}

/**
 * Spawn to the window's map (Kestro maps it when its page script asks, at launch), to the first
 * changed pixel when there is one, and for Kestro to the tray's registration; in ms.
 */
async function coldStart(desktop: Desktop, binary: string, withTray: boolean) {
  const tray = withTray ? await trayWatcher(desktop) : undefined;
  const probe = spawn(
    tool("kestro-bench-pixel-probe"),
    ["watch", String(watched.x), String(watched.y)],
    { env: desktop.env, stdio: ["ignore", "pipe", "inherit"] },
  );
  let ready = false;
  let ended = false;
  const seen: Record<string, number> = {};
  lines(probe, (line) => {
    const [word, at] = line.split(" ");
    if (word === "ready") ready = true;
    else seen[word] = Number(at);
  });
  probe.once("exit", () => (ended = true));
  await waitFor(() => (ready ? true : undefined), 60_000, "the pixel probe");
  const spawned = Date.now();
  const program = start(desktop, binary);
  try {
    const shown = (await waitFor(() => seen.focused, 60_000, `the focus of ${binary}`)) - spawned;
    const registered = tray ? (await tray.registered()) - spawned : 0;
    await waitFor(() => (ended || seen.changed ? true : undefined), 60_000, "the pixel");
    const changed = seen.changed ? seen.changed - spawned : NaN;
    return { shown, changed, registered, ready: Math.max(shown, registered) };
  } finally {
    await stopProcess(probe);
    await stopProcess(program);
    await tray?.stop();
    await sleep(500);
  }
}

async function startFigures() {
  console.log(`=== cold start → page script running and tray registered, median of ${starts}`);
  console.log(
    "    Kestro shows its window (it becomes the active one) when its page script asks (show at launch); 200 cards.",
  );
  const desktop = await benchDesktop({ compositor: false, wallpaper: true });
  desktop.env = withLevers(desktop.env);
  try {
    seedStores(desktop, { showOnLaunch: true }, board(200));
    type Start = Awaited<ReturnType<typeof coldStart>>;
    const kestro: Start[] = [];
    const bare: Start[] = [];
    for (let i = 0; i < starts; i++) {
      kestro.push(await coldStart(desktop, programPath("kestro"), true));
      bare.push(await coldStart(desktop, tool("kestro-bench-bare-webview"), false));
    }
    const of = (figures: Start[], key: "shown" | "changed" | "registered" | "ready") =>
      median(figures.map((figure) => figure[key]).filter((value) => !Number.isNaN(value)));
    const floor = of(bare, "shown");
    console.log(
      `  floor: bare WebKitGTK window    ${ms(floor)}   (custom-scheme empty page, shown once loaded;` +
        ` first pixel ${ms(of(bare, "changed"))})`,
    );
    console.log(
      `  Kestro                          ${ms(of(kestro, "ready"))}   goal ≤ ${ms(floor * 1.3)} (1.3 × floor)`,
    );
    taken("cold start → page running and tray registered", ratio(of(kestro, "ready"), floor, ms));
    console.log(`      window shown by the page    ${ms(of(kestro, "shown"))}`);
    console.log(`      tray registered             ${ms(of(kestro, "registered"))}`);
    const unchanged = kestro.filter((figure) => Number.isNaN(figure.changed)).length;
    console.log(
      `      first changed pixel         ${ms(of(kestro, "changed"))}` +
        (unchanged ? `   (${unchanged} of ${starts} starts left the screen unchanged)` : ""),
    );
  } finally {
    await desktop.stop();
  }
}

/**
 * The hidden web process's share of a core over `idleFor`, hidden while the page was as busy as
 * it gets: a shortcut recording and an endless pulse running. Taken in kestro-automation, whose
 * page can be driven.
 */
async function hiddenCpuFigures() {
  console.log(
    `=== hidden web process CPU over ${idleFor / 1000} s, hidden during a shortcut recording and an` +
      ` endless pulse, 200 cards, openbox + xcompmgr${leversNamed()}`,
  );
  const desktop = await benchDesktop({ compositor: true, wallpaper: true });
  desktop.env = withLevers(desktop.env);
  try {
    seedStores(desktop, {}, board(200));
    const page = await openPageSession(desktop);
    try {
      await pressKeys(desktop, "ctrl+shift+k");
      await waitFor(
        () =>
          page.execute<boolean>("return !!document.querySelector('.shell.visible')") || undefined,
        20_000,
        "the overlay",
      );
      await startPulses(page);
      // The shortcut's keys go to the recorder now: the tray's Show / Hide hides.
      await choose(desktop, (await trayOwner(desktop))!, "Show / Hide");
      await waitFor(
        async () => ((await shownOverlay(desktop)) ? undefined : true),
        20_000,
        "the hide",
      );
      await sleep(500);
      const host = programPid(desktop)!;
      const web = childrenOf(host).find((child) => child.name === "WebKitWebProces")!;
      const [webShare, hostShare] = await Promise.all([
        cpuShare(web.pid, idleFor),
        cpuShare(host, idleFor),
      ]);
      const percent = (share: number) => `${(share * 100).toFixed(2)} % of a core`;
      console.log(
        `  web process ${percent(webShare)}, host ${percent(hostShare)}   load ${load()}`,
      );
      taken("hidden web process CPU over 60 s, any state", percent(webShare));
    } finally {
      await page.close();
    }
  } finally {
    await desktop.stop();
  }
}

/**
 * A keystroke in a card's editor to the next paint, in the program's own web engine, with 20 and
 * with 2,000 cards. Event Timing measures this where the engine has it. Without it, the span is
 * taken from the key event's first listener to the end of the next rendering update (a message
 * posted from the frame's animation callback arrives after it): the engine's event time stamps
 * are not on the page's clock, so the wait before the listener is left out.
 */
async function keystrokeFigures() {
  console.log(
    `=== keystroke in a card editor → next paint, the program's web engine, openbox + xcompmgr${leversNamed()}`,
  );
  const typed = "The quick brown fox jumps over the lazy dog, twice: the quick brown fox jumps.";
  const medians = new Map<number, number>();
  for (const cards of [20, 2000]) {
    const desktop = await benchDesktop({ compositor: true, wallpaper: true });
    desktop.env = withLevers(desktop.env);
    try {
      seedStores(desktop, {}, boardOf(cards));
      const page = await openPageSession(desktop);
      try {
        const eventTiming = await page.execute<boolean>(
          "return PerformanceObserver.supportedEntryTypes.includes('event')",
        );
        await typeInCard(
          desktop,
          page,
          // In the same place on both boards: the first card of the eighth column.
          "card7",
          typed,
          eventTiming
            ? `window.paints = [];
               new PerformanceObserver((list) => {
                 for (const entry of list.getEntries())
                   if (entry.name === "keydown") window.paints.push(entry.duration);
               }).observe({ type: "event", durationThreshold: 0 });`
            : `window.paints = [];
               window.addEventListener("keydown", () => {
                 const pressed = performance.now();
                 requestAnimationFrame(() => {
                   const channel = new MessageChannel();
                   channel.port1.onmessage = () => window.paints.push(performance.now() - pressed);
                   channel.port2.postMessage(0);
                 });
               }, true);`,
          "return window.paints.length",
        );
        const paints = await page.execute<number[]>("return window.paints");
        medians.set(cards, median(paints));
        console.log(
          `  ${String(cards).padStart(4)} cards: median ${ms(median(paints))}   (${spread(paints)})` +
            `   ${eventTiming ? "Event Timing" : "no Event Timing in this engine: first listener → end of the next rendering update"}` +
            `   load ${load()}`,
        );
      } finally {
        await page.close();
      }
    } finally {
      await desktop.stop();
    }
  }
  taken(
    "keystroke → next paint, 2,000 cards against 20",
    ratio(medians.get(2000)!, medians.get(20)!, ms),
  );
}

function sizeFigures() {
  console.log(
    "=== executable size, stripped (the UI is packed into kestro-host; fonts are the system's)",
  );
  const scratch = mkdtempSync(join(tmpdir(), "kestro-bench-size-"));
  try {
    let total = 0;
    for (const name of ["kestro", "kestro-host"]) {
      const copy = join(scratch, name);
      spawnSync("strip", ["-o", copy, join(buildDir, name)], { stdio: "inherit" });
      const size = statSync(copy).size;
      total += size;
      console.log(`  ${name.padEnd(14)} ${(size / 1e6).toFixed(2).padStart(6)} MB`);
    }
    console.log(`  together       ${(total / 1e6).toFixed(2).padStart(6)} MB   goal ≤ 3 MB`);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

const only = process.argv.slice(2);
const wanted = (name: string) => only.length === 0 || only.includes(name);
console.log(
  `machine load (1, 5, 15 min): ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(", ")}`,
);
if (wanted("size")) sizeFigures();
if (wanted("show")) await showFigures([false, true]);
if (only.includes("show-composited")) await showFigures([true]);
if (only.includes("show-plain")) await showFigures([false]);
// A section that cannot finish must not take the others, nor the table, with it.
const section = (figures: () => Promise<void>) =>
  figures().catch((error: unknown) => console.log(`  no figure: ${String(error)}`));
if (wanted("cold")) await section(coldShowFigures);
if (wanted("memory")) await section(memoryFigures);
if (wanted("cpu")) await section(hiddenCpuFigures);
if (wanted("keystroke")) await section(keystrokeFigures);
if (only.includes("mappings")) await mappingFigures();
if (wanted("start")) await section(startFigures);
printGoals();
