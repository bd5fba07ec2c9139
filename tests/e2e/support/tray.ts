// Reaches the program's tray icon and its menu over the session bus, as a desktop's tray does.
import { type ChildProcess, spawn } from "node:child_process";
import { readlinkSync } from "node:fs";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { type Desktop, run, stopProcess, waitFor } from "./desktop";

const itemPath = "/StatusNotifierItem";
const menuPath = "/MenuBar";

function gdbus(desktop: Desktop, dest: string, path: string, method: string, ...args: string[]) {
  return run(desktop, "gdbus", [
    "call",
    "--session",
    // A peer that is busy ending must not hold a test for the bus's default 25 s.
    "--timeout",
    "2",
    "--dest",
    dest,
    "--object-path",
    path,
    "--method",
    method,
    // Arguments such as -1 are not options.
    "--",
    ...args,
  ]);
}

/** The bus name with the tray's menu on it: of the process `pid`, or of any Kestro process. */
export async function trayOwner(desktop: Desktop, pid?: number): Promise<string | undefined> {
  const bus = "org.freedesktop.DBus";
  const names = (await gdbus(desktop, bus, "/", `${bus}.ListNames`)).match(/:\d+\.\d+/g) ?? [];
  for (const name of names) {
    // Only the bus itself is asked about the others: a peer may be too busy to answer.
    const reply = await gdbus(desktop, bus, "/", `${bus}.GetConnectionUnixProcessID`, name).catch(
      () => "",
    );
    const owner = Number(/uint32 (\d+)/.exec(reply)?.[1]);
    if (pid !== undefined ? owner !== pid : !isKestro(owner)) continue;
    if (await menu(desktop, name).catch(() => undefined)) return name;
  }
  return undefined;
}

function isKestro(pid: number): boolean {
  try {
    return basename(readlinkSync(`/proc/${pid}/exe`)).startsWith("kestro");
  } catch {
    return false;
  }
}

export interface MenuItem {
  id: number;
  label: string;
}

/** The menu's items in their order. */
export async function menu(desktop: Desktop, owner: string): Promise<MenuItem[]> {
  const layout = await gdbus(
    desktop,
    owner,
    menuPath,
    "com.canonical.dbusmenu.GetLayout",
    "0",
    "-1",
    "[]",
  );
  return [...layout.matchAll(/<\((\d+), \{([^}]*)\}/g)].map(([, id, properties]) => ({
    id: Number(id),
    label: /'label': <'([^']*)'>/.exec(properties)?.[1] ?? "",
  }));
}

/** Chooses the item with this label, as a click in the opened menu does. */
export async function choose(desktop: Desktop, owner: string, label: string): Promise<void> {
  const item = (await menu(desktop, owner)).find((entry) => entry.label === label);
  if (!item) throw new Error(`no menu item "${label}"`);
  await gdbus(
    desktop,
    owner,
    menuPath,
    "com.canonical.dbusmenu.Event",
    String(item.id),
    "'clicked'",
    "<0>",
    "0",
  );
}

/** Calls a method of the tray icon, as a desktop's tray does on a click or scroll. */
export async function callIcon(
  desktop: Desktop,
  owner: string,
  method: "Activate" | "SecondaryActivate" | "ContextMenu" | "Scroll",
): Promise<void> {
  const args = method === "Scroll" ? ["1", "'vertical'"] : ["0", "0"];
  await gdbus(desktop, owner, itemPath, `org.kde.StatusNotifierItem.${method}`, ...args);
}

/** A property of the tray icon as GVariant text, e.g. "'Kestro'" or "false". */
export async function iconProperty(desktop: Desktop, owner: string, name: string): Promise<string> {
  const reply = await gdbus(
    desktop,
    owner,
    itemPath,
    "org.freedesktop.DBus.Properties.Get",
    "org.kde.StatusNotifierItem",
    name,
  );
  return /^\(<(.*)>,\)$/s.exec(reply.trim())?.[1] ?? "";
}

/** A string property of the tray icon, e.g. "Title". */
export async function iconText(desktop: Desktop, owner: string, name: string): Promise<string> {
  return /^'(.*)'$/s.exec(await iconProperty(desktop, owner, name))?.[1] ?? "";
}

export interface Watcher {
  /** Each "<sender> <service>" registered so far. */
  registered(): string[];
  stop(): Promise<void>;
}

/** Starts a StatusNotifierWatcher on the desktop's bus, as a desktop's panel has. */
export async function startWatcher(desktop: Desktop): Promise<Watcher> {
  const child = spawn(
    "/usr/bin/python3",
    [fileURLToPath(new URL("status_notifier_watcher.py", import.meta.url))],
    {
      env: desktop.env,
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  let output = "";
  child.stdout!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  const lines = () => output.split("\n");
  const watcher = {
    registered: () =>
      lines()
        .filter((line) => line.startsWith("registered "))
        .map((line) => line.slice("registered ".length)),
    stop: () => stopProcess(child),
  };
  try {
    await waitFor(() => (lines().includes("ready") ? true : undefined), 10_000, "the watcher");
  } catch (error) {
    await watcher.stop();
    throw error;
  }
  return watcher;
}

/** Starts an XEmbed system tray (a panel at the screen's bottom), as older desktops have. */
export function startEmbeddingTray(desktop: Desktop): ChildProcess {
  return spawn("trayer", ["--edge", "bottom"], { env: desktop.env, stdio: "ignore" });
}

/** The program's embedded tray icon while it is shown: its window's id. */
export async function embeddedIcon(desktop: Desktop): Promise<string | undefined> {
  const ids = await run(desktop, "xdotool", [
    "search",
    "--onlyvisible",
    "--name",
    "toggle with your shortcut",
  ]).catch(() => "");
  return ids.trim().split("\n")[0] || undefined;
}

/** Clicks a window with a mouse button (1 left, 3 right). */
export async function click(desktop: Desktop, window: string, button: 1 | 3): Promise<void> {
  await run(desktop, "xdotool", [
    "mousemove",
    "--window",
    window,
    "5",
    "5",
    "click",
    String(button),
  ]);
}

/** The popped-up menu window of the process `pid`, if one is open. */
export async function openMenu(desktop: Desktop, pid: number): Promise<string | undefined> {
  const ids = await run(desktop, "xdotool", [
    "search",
    "--onlyvisible",
    "--pid",
    String(pid),
  ]).catch(() => "");
  for (const id of ids.trim().split("\n").filter(Boolean)) {
    const type = await run(desktop, "xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"]).catch(() => "");
    if (type.includes("_NET_WM_WINDOW_TYPE_POPUP_MENU")) return id;
  }
  return undefined;
}
