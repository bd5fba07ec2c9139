// Looks at the overlay window from outside, the way the X server and the window manager see it.
import { spawn } from "node:child_process";
import { type Desktop, run, stopProcess, waitFor } from "./desktop";

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The id of the program's window while it is shown (mapped), otherwise undefined. */
export async function shownOverlay(desktop: Desktop): Promise<string | undefined> {
  const ids = await run(desktop, "xdotool", [
    "search",
    "--onlyvisible",
    "--name",
    "^Kestro$",
  ]).catch(() => "");
  return ids.split("\n").find((id) => id.trim() !== "");
}

export async function geometry(desktop: Desktop, id: string): Promise<Geometry> {
  const info = await run(desktop, "xwininfo", ["-id", id]);
  const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
  };
}

/** The window's _NET_WM_STATE atoms, e.g. "_NET_WM_STATE_MAXIMIZED_VERT". */
export async function windowState(desktop: Desktop, id: string): Promise<string[]> {
  const text = await run(desktop, "xprop", ["-id", id, "_NET_WM_STATE"]);
  return text.includes("=")
    ? text
        .split("=")[1]
        .split(",")
        .map((atom) => atom.trim())
    : [];
}

/** The window that holds the keyboard focus, as the X server says. */
export async function focusedWindow(desktop: Desktop): Promise<string> {
  return (await run(desktop, "xdotool", ["getwindowfocus"])).trim();
}

/** Presses a key combination through the X server, as a keyboard would. */
export async function pressKeys(desktop: Desktop, keys: string): Promise<void> {
  await run(desktop, "xdotool", ["key", keys]);
}

/** A window of another program (xev) that says which keys, clicks and focus changes reach it. */
export interface Witness {
  id: string;
  /** The kinds of the events seen since the last take ("KeyPress", "ButtonPress" ...). */
  seen(): string[];
  /** As `seen`, and starts afresh. */
  take(): string[];
  stop(): Promise<void>;
}

export async function startWitness(
  desktop: Desktop,
  area: Geometry,
  name = "witness",
): Promise<Witness> {
  const child = spawn(
    "xev",
    ["-name", name, "-geometry", `${area.width}x${area.height}+${area.x}+${area.y}`],
    { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] },
  );
  let text = "";
  child.stdout!.on("data", (chunk: Buffer) => (text += chunk.toString()));
  const id = await waitFor(
    async () =>
      (await run(desktop, "xdotool", ["search", "--onlyvisible", "--name", `^${name}$`]))
        .trim()
        .split("\n")[0] || undefined,
    20_000,
    `the window ${name}`,
  );
  const seen = () => [...text.matchAll(/^(\w+) event/gm)].map((match) => match[1]);
  return {
    id,
    seen,
    take() {
      const kinds = seen();
      text = "";
      return kinds;
    },
    stop: () => stopProcess(child),
  };
}
