import { spawn } from "node:child_process";
import { createConnection } from "node:net";
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  statSync,
} from "node:fs";
import { basename, join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  type Desktop,
  programPath,
  type RunningProgram,
  run,
  startDesktop,
  startProgram,
  waitFor,
  waitUntil,
} from "./support/desktop";
import { seedStores } from "./support/seed";
import { startWatcher, trayOwner, type Watcher } from "./support/tray";
import { shownOverlay } from "./support/x11";

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Runs `kestro` once more on the desktop; resolves with its exit code and what it said. */
function startAgain(
  desktop: Desktop,
  env: NodeJS.ProcessEnv = desktop.env,
): Promise<{ code: number | string; said: string }> {
  const child = spawn(programPath("kestro"), [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let said = "";
  child.stderr!.on("data", (chunk: Buffer) => (said += chunk.toString()));
  return new Promise((done) =>
    child.once("close", (code, signal) => done({ code: code ?? signal ?? "?", said })),
  );
}

/** The pids of Kestro hosts running on this desktop (other desktops' programs have other folders). */
function hostsOf(desktop: Desktop): number[] {
  const mine = `XDG_RUNTIME_DIR=${desktop.env.XDG_RUNTIME_DIR}\0`;
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return (
          basename(readlinkSync(`/proc/${pid}/exe`)) === "kestro-host" &&
          readFileSync(`/proc/${pid}/environ`, "latin1").includes(mine)
        );
      } catch {
        return false;
      }
    })
    .map(Number);
}

/** Every top-level window named Kestro, shown or not. */
async function overlayWindows(desktop: Desktop): Promise<string[]> {
  const ids = await run(desktop, "xdotool", ["search", "--name", "^Kestro$"]).catch(() => "");
  return ids.split("\n").filter(Boolean);
}

describe("one instance per user", () => {
  let desktop: Desktop;
  let watcher: Watcher;
  let program: RunningProgram | undefined;

  beforeAll(async () => {
    desktop = await startDesktop({ windowManager: true });
    seedStores(desktop);
    watcher = await startWatcher(desktop);
  });
  afterEach(async () => {
    await program?.stop();
    for (const pid of hostsOf(desktop)) process.kill(pid, "SIGKILL");
  });
  afterAll(async () => {
    await watcher?.stop();
    await desktop?.stop();
  });

  const startFirst = async (env: NodeJS.ProcessEnv = {}) => {
    program = startProgram({ ...desktop, env: { ...desktop.env, ...env } });
    await waitFor(() => trayOwner(desktop, program!.child.pid!), 15_000, "the tray icon");
  };

  it("hands a second start to the running overlay, which toggles; the start ends with 0", async () => {
    await startFirst();
    const registered = watcher.registered().length;
    expect(await shownOverlay(desktop)).toBeUndefined();

    expect((await startAgain(desktop)).code).toBe(0);
    await waitFor(() => shownOverlay(desktop), 5_000, "the overlay");

    // The page may still be starting and miss the first request to hide: starts repeat it.
    await waitFor(
      async () => {
        if (!(await shownOverlay(desktop))) return true;
        expect((await startAgain(desktop)).code).toBe(0);
        await pause(700);
        return undefined;
      },
      15_000,
      "the hide",
    );
    expect(hostsOf(desktop)).toEqual([program!.child.pid]);
    expect(watcher.registered().length).toBe(registered);
    expect(await trayOwner(desktop)).toBe(await trayOwner(desktop, program!.child.pid!));
  });

  it("leaves exactly one process, one window and one tray icon after twenty starts at once", async () => {
    const before = watcher.registered().length;
    const starts = Array.from({ length: 20 }, () => startProgram(desktop));
    const host = await waitFor(
      () => (hostsOf(desktop).length > 0 ? hostsOf(desktop) : undefined),
      15_000,
      "a host",
    );
    await waitUntil(() => watcher.registered().length > before, 15_000, "the tray icon");
    const ended = await Promise.all(
      starts.filter((start) => start.child.pid !== host[0]).map((start) => start.exited),
    );
    program = starts.find((start) => start.child.pid === host[0]);
    expect(program).toBeDefined();
    expect(ended).toEqual(Array(19).fill(0));
    await pause(500);
    expect(hostsOf(desktop)).toEqual(host);
    expect(watcher.registered().length).toBe(before + 1);
    expect(await overlayWindows(desktop)).toHaveLength(1);
  });

  it("drops garbage and oversized messages on its socket, answering none, and goes on", async () => {
    await startFirst();
    const socket = join(desktop.env.XDG_RUNTIME_DIR!, "com.kestro.app", "instance.sock");
    const oversized = Buffer.concat([Buffer.from("KSTO"), Buffer.from([0, 0x10, 0, 0])]);
    for (const bytes of [Buffer.from("GET / HTTP/1.1\r\n\r\n"), oversized]) {
      const answer = await new Promise<string>((done, reject) => {
        let received = "";
        const channel = createConnection(socket, () => channel.write(bytes));
        channel.on("data", (chunk) => (received += chunk.toString()));
        channel.on("close", () => done(received));
        channel.on("error", reject);
      });
      expect(answer).toBe("");
    }
    expect(hostsOf(desktop)).toEqual([program!.child.pid]);
    expect((await startAgain(desktop)).code).toBe(0);
    await waitFor(() => shownOverlay(desktop), 5_000, "the overlay");
  });

  it("takes over the lock and socket of an instance killed outright", async () => {
    await startFirst();
    const socket = join(desktop.env.XDG_RUNTIME_DIR!, "com.kestro.app", "instance.sock");
    expect(existsSync(socket)).toBe(true);
    program!.child.kill("SIGKILL");
    await program!.exited;
    await waitUntil(() => hostsOf(desktop).length === 0, 5_000, "the end");
    expect(existsSync(socket)).toBe(true);

    await startFirst();
    expect(hostsOf(desktop)).toEqual([program!.child.pid]);
    expect((await startAgain(desktop)).code).toBe(0);
    await waitFor(() => shownOverlay(desktop), 5_000, "the overlay");
  });

  it("lets no start wait for ever on a stopped instance, and drops the launches they gave up on", async () => {
    await startFirst();
    const holder = program!.child.pid!;
    process.kill(holder, "SIGSTOP");
    let ended: { code: number | string; said: string }[];
    try {
      // More starts than the socket's backlog holds: the ones past it must not block in connect.
      ended = await Promise.all(Array.from({ length: 80 }, () => startAgain(desktop)));
    } finally {
      process.kill(holder, "SIGCONT");
    }
    expect(new Set(ended.map((start) => start.code))).toEqual(new Set([1]));
    expect(ended[0].said).toContain("Kestro is running but did not answer; this start ends");
    await waitUntil(
      () => program!.output().includes("a start gave up before its hand-over was taken; ignored"),
      20_000,
      "the holder to read the launches it missed",
      async () => program!.output(),
    );
    expect(await shownOverlay(desktop)).toBeUndefined();
    // A start answered now is the only one that toggles.
    expect((await startAgain(desktop)).code).toBe(0);
    await waitFor(() => shownOverlay(desktop), 5_000, "the overlay");
  }, 120_000);

  it("without XDG_RUNTIME_DIR, keeps its lock in a private folder of the cache", async () => {
    const env = { ...desktop.env, XDG_RUNTIME_DIR: undefined };
    const folder = join(desktop.env.XDG_CACHE_HOME!, "com.kestro.app", "run");
    await startFirst(env);
    expect(statSync(folder).mode & 0o777).toBe(0o700);
    expect(existsSync(join(folder, "instance.sock"))).toBe(true);
    expect((await startAgain(desktop, env)).code).toBe(0);
    await waitFor(() => shownOverlay(desktop), 5_000, "the overlay");
  });

  it("never starts without a private folder for its lock", async () => {
    const shared = mkdtempSync(join(desktop.home, "shared-"));
    chmodSync(shared, 0o777);
    const env = { ...desktop.env, XDG_RUNTIME_DIR: undefined, XDG_CACHE_HOME: shared };
    const start = await startAgain(desktop, env);
    expect(start.code).toBe(1);
    expect(start.said).toContain("no private folder for the instance lock; this start ends");
  });

  it.each([
    ["says once, on a Wayland desktop,", { WAYLAND_DISPLAY: "wayland-kestro-test" }, 1],
    ["says nothing, on X11,", {}, 0],
  ])("%s that the shortcut only works in X11 windows", async (_, env, times) => {
    await startFirst(env);
    expect((await startAgain(desktop)).code).toBe(0);
    await waitFor(() => shownOverlay(desktop), 5_000, "the overlay");
    const notice = /global shortcut only works in X11 windows/g;
    expect(program!.output().match(notice)?.length ?? 0).toBe(times);
  });
});
