// The program's processes as the kernel sees them, read from /proc.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { type Desktop, programPath } from "./desktop";

export interface ProcessInfo {
  pid: number;
  /** The kernel's short name, e.g. "WebKitWebProces". */
  name: string;
  /** "R", "S", "Z" (a zombie nobody reaped) … */
  state: string;
  parent: number;
}

export function processInfo(pid: number): ProcessInfo | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const open = stat.indexOf("(");
    const close = stat.lastIndexOf(")");
    const [state, parent] = stat.slice(close + 2).split(" ");
    return { pid, name: stat.slice(open + 1, close), state, parent: Number(parent) };
  } catch {
    return undefined;
  }
}

function allPids(): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number);
}

export function childrenOf(pid: number): ProcessInfo[] {
  return allPids()
    .map(processInfo)
    .filter((info): info is ProcessInfo => info?.parent === pid);
}

/** Whether the process has ended: gone, or a zombie waiting for its parent. */
export function ended(pid: number): boolean {
  const info = processInfo(pid);
  return !info || info.state === "Z";
}

/** The running program of this desktop, found by its executable and its display. */
export function programPid(
  desktop: Desktop,
  name: "kestro" | "kestro-automation" = "kestro-automation",
): number | undefined {
  const binary = realpathSync(programPath(name));
  return allPids().find((pid) => {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== binary) return false;
      const env = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      return env.includes(`DISPLAY=${desktop.display}`) && !ended(pid);
    } catch {
      return false;
    }
  });
}

/** User and system time the process has used so far, in clock ticks. */
function cpuTicks(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  // utime and stime, fields 14 and 15 of the line.
  return Number(fields[11]) + Number(fields[12]);
}

/** The share of one core that `pid` used over `ms` of wall time. */
export async function cpuShare(pid: number, ms: number): Promise<number> {
  const ticksPerSecond = 100;
  const startTicks = cpuTicks(pid);
  const started = Date.now();
  await new Promise((done) => setTimeout(done, ms));
  const used = (cpuTicks(pid) - startTicks) / ticksPerSecond;
  return used / ((Date.now() - started) / 1000);
}
