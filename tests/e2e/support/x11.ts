// Looks at the overlay window from outside, the way the X server and the window manager see it.
import { type Desktop, run } from "./desktop";

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The id of the program's window while it is shown, otherwise undefined. Under a compositing
 * manager a hidden overlay stays mapped at opacity 0 (a ghost): that is not shown.
 */
export async function shownOverlay(desktop: Desktop): Promise<string | undefined> {
  for (const id of await mappedOverlays(desktop)) {
    if (!(await isGhost(desktop, id))) return id;
  }
  return undefined;
}

/** Ids of the program's windows that are mapped, shown or not. */
export async function mappedOverlays(desktop: Desktop): Promise<string[]> {
  const ids = await run(desktop, "xdotool", [
    "search",
    "--onlyvisible",
    "--name",
    "^Kestro$",
  ]).catch(() => "");
  return ids.split("\n").filter((id) => id.trim() !== "");
}

/** A mapped window that the compositing manager is told to draw fully transparent. */
export async function isGhost(desktop: Desktop, id: string): Promise<boolean> {
  const text = await run(desktop, "xprop", ["-id", id, "_NET_WM_WINDOW_OPACITY"]).catch(() => "");
  return /=\s*0\s*$/.test(text.trim());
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
