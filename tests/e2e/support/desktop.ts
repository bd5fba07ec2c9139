// A throwaway desktop for end-to-end tests: its own Xvfb display, session bus, optional window
// manager, and HOME/XDG folders in a temporary directory. Nothing of the real profile is touched.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export interface Desktop {
  /** e.g. ":12" */
  display: string;
  /** Environment for programs on this desktop. */
  env: NodeJS.ProcessEnv;
  home: string;
  /** Folder of the program's stores ($XDG_DATA_HOME/com.kestro.app). */
  dataDir: string;
  stop(): Promise<void>;
}

/** Window managers a desktop can run; "xfwm4" and "mutter" composite by themselves. */
export type WindowManager = "openbox" | "xfwm4" | "i3" | "mutter";
/** Compositing managers that run beside a window manager. */
export type Compositor = "xcompmgr" | "picom";

export interface DesktopOptions {
  /** A window manager (true: openbox), for tests where focus and maximizing matter. */
  windowManager?: boolean | WindowManager;
  /** Xvfb screen, "WIDTHxHEIGHTxDEPTH". */
  screen?: string;
  /** A checkered wallpaper, set before the window manager starts. */
  wallpaper?: Wallpaper;
  /**
   * A compositing manager (true: xcompmgr), so that translucent windows show what lies below
   * them.
   */
  compositor?: boolean | Compositor;
}

/** The command that starts a window manager on a desktop whose home is `home`. */
function windowManagerCommand(manager: WindowManager, home: string): [string, string[]] {
  switch (manager) {
    case "openbox":
      return ["openbox", ["--sm-disable"]];
    case "xfwm4":
      return ["xfwm4", ["--compositor=on", "--vblank=off", "--sm-client-disable"]];
    case "mutter":
      return ["mutter", ["--x11", "--replace"]];
    case "i3": {
      // A tiler with its defaults and no bar. Without the first line it takes the file for an
      // old one and adds a bar whose status line changes every few seconds.
      const config = join(home, "i3.config");
      writeFileSync(config, "# i3 config file (v4)\nfont pango:monospace 8\n");
      return ["i3", ["-c", config]];
    }
  }
}

function compositorCommand(compositor: Compositor): [string, string[]] {
  // Xvfb has no GL: picom blends through XRender.
  return compositor === "picom" ? ["picom", ["--backend", "xrender"]] : ["xcompmgr", []];
}

/** Square tiles of two colours (0xRRGGBB), the first one at the top-left corner. */
export interface Wallpaper {
  tile: number;
  colours: [number, number];
}

/** Folder of the CMake build that holds the programs. */
export const buildDir = resolve(process.env.KESTRO_BUILD ?? "build");

export function programPath(
  name:
    | "kestro"
    | "kestro-automation"
    | "kestro-test-wallpaper"
    | "kestro-test-new-version" = "kestro",
): string {
  return join(buildDir, name);
}

export function readLine(
  child: ChildProcess,
  stream: NodeJS.ReadableStream,
  what: string,
): Promise<string> {
  return new Promise((resolveLine, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), 15_000);
    stream.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const newline = text.indexOf("\n");
      if (newline >= 0) {
        clearTimeout(timer);
        resolveLine(text.slice(0, newline).trim());
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited with ${code}`));
    });
  });
}

export async function stopProcess(
  child: ChildProcess,
  signal: NodeJS.Signals = "SIGTERM",
): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((done) => child.once("exit", () => done()));
  child.kill(signal);
  const timeout = new Promise<"late">((done) => setTimeout(() => done("late"), 3000));
  if ((await Promise.race([exited, timeout])) === "late") {
    child.kill("SIGKILL");
    await exited;
  }
}

/** Kills whatever still runs with `home` as its HOME, and waits (up to 5 s) until it is gone. */
export async function endProcessesOf(home: string): Promise<void> {
  const mark = `HOME=${home}`;
  const running = () =>
    readdirSync("/proc")
      .filter((entry) => /^\d+$/.test(entry))
      .filter((pid) => {
        try {
          const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
          if (stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z")) return false;
          return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(mark);
        } catch {
          return false;
        }
      })
      .map(Number);
  const deadline = Date.now() + 5000;
  for (let left = running(); left.length > 0 && Date.now() < deadline; left = running()) {
    for (const pid of left) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Already gone.
      }
    }
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** A fresh home with its own private XDG folders, so a run never touches the user's. */
export function scratchHome(prefix: string) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const dirs = {
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { home, dirs };
}

export async function startDesktop(options: DesktopOptions = {}): Promise<Desktop> {
  const { home, dirs } = scratchHome("kestro-e2e-");

  // -displayfd picks a free display number and tells it on fd 3. Without -noreset the server
  // starts afresh, wallpaper gone, whenever its last client leaves (a probe before the window
  // manager has connected, say).
  const xvfb = spawn(
    "Xvfb",
    [
      "-displayfd",
      "3",
      "-screen",
      "0",
      options.screen ?? "1600x900x24",
      "-nolisten",
      "tcp",
      "-noreset",
    ],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  const children: ChildProcess[] = [xvfb];
  const stop = async () => {
    for (const child of children.reverse()) await stopProcess(child);
    // A web process whose host was killed may still be writing its caches here.
    await endProcessesOf(home);
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  try {
    const display = `:${await readLine(xvfb, xvfb.stdio[3] as NodeJS.ReadableStream, "Xvfb")}`;
    const dbus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      stdio: ["ignore", "pipe", "ignore"],
      env: { ...process.env, ...dirs, HOME: home },
    });
    children.push(dbus);
    const busAddress = await readLine(dbus, dbus.stdout!, "dbus-daemon");
    const env: NodeJS.ProcessEnv = {
      PATH: process.env.PATH,
      LANG: "C.UTF-8",
      HOME: home,
      ...dirs,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      NO_AT_BRIDGE: "1",
    };
    const desktop: Desktop = {
      display,
      env,
      home,
      dataDir: join(dirs.XDG_DATA_HOME, "com.kestro.app"),
      stop,
    };
    if (options.wallpaper) {
      const { tile, colours } = options.wallpaper;
      await run(desktop, programPath("kestro-test-wallpaper"), [
        String(tile),
        ...colours.map((colour) => colour.toString(16).padStart(6, "0")),
      ]);
    }
    if (options.windowManager) {
      const manager = options.windowManager === true ? "openbox" : options.windowManager;
      const [command, args] = windowManagerCommand(manager, home);
      children.push(spawn(command, args, { stdio: "ignore", env }));
      await waitUntil(() => managed(desktop), 10_000, `${manager} to take the screen`);
      // It says so before it has finished starting.
      await new Promise((done) => setTimeout(done, 500));
    }
    if (options.compositor) {
      const compositor = options.compositor === true ? "xcompmgr" : options.compositor;
      const [command, args] = compositorCommand(compositor);
      children.push(spawn(command, args, { stdio: "ignore", env }));
      await new Promise((done) => setTimeout(done, 500));
    }
    return desktop;
  } catch (error) {
    await stop();
    throw error;
  }
}

export interface RunningProgram {
  child: ChildProcess;
  /** Everything the program wrote to stdout and stderr so far. */
  output(): string;
  /** Resolves with the exit code (or the signal's name). */
  exited: Promise<number | string>;
  stop(): Promise<void>;
}

/** Starts the shipped program on the desktop, with no arguments. */
export function startProgram(desktop: Desktop, binary = programPath("kestro")): RunningProgram {
  const child = spawn(binary, [], { env: desktop.env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  child.stderr!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  const exited = new Promise<number | string>((done) =>
    child.once("exit", (code, signal) => done(code ?? signal ?? "unknown")),
  );
  return { child, output: () => output, exited, stop: () => stopProcess(child) };
}

/** Whether a window manager has said it runs (it sets the root's _NET_SUPPORTING_WM_CHECK). */
async function managed(desktop: Desktop): Promise<boolean> {
  const text = await run(desktop, "xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).catch(() => "");
  return /window id #/.test(text);
}

/** Runs a command on the desktop and returns its standard output. */
export function run(desktop: Desktop, command: string, args: string[]): Promise<string> {
  return new Promise((done, reject) => {
    const child = spawn(command, args, { env: desktop.env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout!.on("data", (c: Buffer) => (out += c.toString()));
    child.stderr!.on("data", (c: Buffer) => (err += c.toString()));
    child.once("exit", (code) =>
      code === 0 ? done(out) : reject(new Error(`${command} ${args.join(" ")}: ${code} ${err}`)),
    );
  });
}

/**
 * Polls `probe` until it returns a value other than undefined, or fails after `ms`; `explain`
 * adds what the test can see at that moment to the failure.
 */
export async function waitFor<T>(
  probe: () => Promise<T | undefined> | T | undefined,
  ms = 10_000,
  what = "condition",
  explain?: () => Promise<string>,
): Promise<T> {
  const deadline = Date.now() + ms;
  let lastError: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      lastError = error;
    }
    await new Promise((done) => setTimeout(done, 50));
  }
  const seen = explain ? await explain().catch((error: unknown) => String(error)) : "";
  throw new Error(
    `timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ""}${seen ? `; ${seen}` : ""}`,
  );
}

/** Polls `check` until it holds, as `waitFor` does. */
export function waitUntil(
  check: () => Promise<boolean> | boolean,
  ms?: number,
  what?: string,
  explain?: () => Promise<string>,
): Promise<true> {
  return waitFor(async () => ((await check()) ? true : undefined), ms, what, explain);
}

/** The program's log as it stands, or "" before there is one. */
export function readLog(desktop: Desktop): string {
  try {
    return readFileSync(
      join(desktop.env.XDG_STATE_HOME!, "com.kestro.app", "logs", "Kestro.log"),
      "utf8",
    );
  } catch {
    return "";
  }
}
