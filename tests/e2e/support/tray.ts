// Reaches the program's tray icon and its menu over the session bus, as a desktop's tray does.
import { readlinkSync } from "node:fs";
import { basename } from "node:path";
import { type Desktop, run } from "./desktop";

const itemPath = "/org/ayatana/NotificationItem/kestro";
const menuPath = `${itemPath}/Menu`;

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

/** The icon's own click that indicator hosts deliver (the middle button). */
export async function secondaryClick(desktop: Desktop, owner: string): Promise<void> {
  await gdbus(desktop, owner, itemPath, "org.kde.StatusNotifierItem.SecondaryActivate", "0", "0");
}

/** A property of the tray icon, e.g. "Title". */
export async function iconProperty(desktop: Desktop, owner: string, name: string): Promise<string> {
  const reply = await gdbus(
    desktop,
    owner,
    itemPath,
    "org.freedesktop.DBus.Properties.Get",
    "org.kde.StatusNotifierItem",
    name,
  );
  return /<'(.*)'>/.exec(reply)?.[1] ?? "";
}
