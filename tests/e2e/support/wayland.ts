// A headless Wayland desktop (weston), with or without XWayland, for tests of how the program
// starts there. Like the X desktop, it lives in temporary folders of its own.
import { spawn, type ChildProcess } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { type Desktop, endProcessesOf, readLine, scratchHome, stopProcess } from "./desktop";

/** Waits until weston's log holds a line matching `pattern`, and returns the match. */
function logMatch(weston: ChildProcess, pattern: RegExp, what: string): Promise<RegExpExecArray> {
  return new Promise((resolveMatch, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`weston: no ${what} in ${text}`)), 15_000);
    weston.stderr!.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const found = pattern.exec(text);
      if (found) {
        clearTimeout(timer);
        resolveMatch(found);
      }
    });
    weston.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`weston exited with ${code}: ${text}`));
    });
  });
}

/**
 * Starts weston on no hardware. With `xwayland`, DISPLAY names its X server, as on a Wayland
 * desktop session; without, there is no X server at all.
 */
export async function startWaylandDesktop(options: { xwayland: boolean }): Promise<Desktop> {
  const { home, dirs } = scratchHome("kestro-wayland-");
  const socket = "kestro-wayland";
  const base = { PATH: process.env.PATH, LANG: "C.UTF-8", HOME: home, ...dirs };
  const weston = spawn(
    "weston",
    [
      "--backend=headless-backend.so",
      `--socket=${socket}`,
      "--idle-time=0",
      ...(options.xwayland ? ["--xwayland"] : []),
    ],
    { env: base, stdio: ["ignore", "ignore", "pipe"] },
  );
  const children: ChildProcess[] = [weston];
  const stop = async () => {
    for (const child of children.reverse()) await stopProcess(child);
    // A web process whose host was killed may still be writing its caches here.
    await endProcessesOf(home);
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  try {
    // The socket is there once the shell is being launched; XWayland's display is told before.
    const ready = logMatch(
      weston,
      options.xwayland ? /xserver listening on display (:\d+)/ : /launching '[^']*desktop-shell'/,
      options.xwayland ? "X display" : "start",
    );
    const display = options.xwayland ? (await ready)[1] : (await ready, "");
    const dbus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
      stdio: ["ignore", "pipe", "ignore"],
      env: base,
    });
    children.push(dbus);
    const busAddress = await readLine(dbus, dbus.stdout!, "dbus-daemon");
    const env: NodeJS.ProcessEnv = {
      ...base,
      WAYLAND_DISPLAY: socket,
      ...(display ? { DISPLAY: display } : {}),
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      NO_AT_BRIDGE: "1",
    };
    return { display, env, home, dataDir: join(dirs.XDG_DATA_HOME, "com.kestro.app"), stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
