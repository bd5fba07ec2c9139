// Reaches the program's tray icon and its menu over the session bus, as a desktop's tray does.
import { type Desktop, run } from "./desktop";

const itemPath = "/org/ayatana/NotificationItem/kestro";
const menuPath = `${itemPath}/Menu`;

function gdbus(desktop: Desktop, dest: string, path: string, method: string, ...args: string[]) {
  return run(desktop, "gdbus", [
    "call",
    "--session",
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

/** The bus name of the process `pid`, once it has one with the tray's menu on it. */
export async function trayOwner(desktop: Desktop, pid: number): Promise<string | undefined> {
  const bus = "org.freedesktop.DBus";
  const names = (await gdbus(desktop, bus, "/", `${bus}.ListNames`)).match(/:\d+\.\d+/g) ?? [];
  for (const name of names) {
    const owner = await gdbus(desktop, bus, "/", `${bus}.GetConnectionUnixProcessID`, name).catch(
      () => "",
    );
    if (Number(/uint32 (\d+)/.exec(owner)?.[1]) !== pid) continue;
    if (await menu(desktop, name).catch(() => undefined)) return name;
  }
  return undefined;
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
