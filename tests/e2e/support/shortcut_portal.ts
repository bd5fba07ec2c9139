// A desktop's GlobalShortcuts portal on the test desktop's bus, as GNOME and KDE Plasma offer on
// Wayland: records what the program asks of it and presses the bound shortcut on request.
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { type Desktop, stopProcess, waitFor } from "./desktop";

export interface PortalCall {
  /** "closed" is a session the portal closed on its own, "emitted" an activation. */
  call: "CreateSession" | "BindShortcuts" | "Close" | "closed" | "emitted";
  session: string;
  shortcuts?: [string, { description?: string; preferred_trigger?: string }][];
}

export interface ShortcutPortal {
  calls(): PortalCall[];
  /** Presses and releases the bound shortcut, as the desktop does. */
  activate(): Promise<void>;
  /** Answers the next bind with this response: 1 the user cancelled, 2 another failure. */
  refuseNextBind(response: 1 | 2): Promise<void>;
  /** Reports this trigger_description for the next binds, as a desktop that bound another key. */
  bindAs(description: string): Promise<void>;
  /** Closes the latest open session, as a desktop may. */
  closeSession(): Promise<void>;
  stop(): Promise<void>;
}

export async function startShortcutPortal(
  desktop: Desktop,
  options: { globalShortcuts: boolean } = { globalShortcuts: true },
): Promise<ShortcutPortal> {
  const child = spawn(
    "/usr/bin/python3",
    [
      fileURLToPath(new URL("shortcut_portal.py", import.meta.url)),
      ...(options.globalShortcuts ? [] : ["--without-shortcuts"]),
    ],
    { env: desktop.env, stdio: ["pipe", "pipe", "inherit"] },
  );
  let output = "";
  child.stdout!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  const lines = () => output.split("\n");
  // Resolves once the portal has acted on the line.
  const send = async (line: string) => {
    const done = () => lines().filter((seen) => seen === "done").length;
    const before = done();
    child.stdin!.write(line + "\n");
    await waitFor(() => (done() > before ? true : undefined), 10_000, `the portal's ${line}`);
  };
  const portal: ShortcutPortal = {
    calls: () =>
      lines()
        .filter((line) => line.startsWith("{"))
        .map((line) => JSON.parse(line) as PortalCall),
    activate: () => send("activate"),
    refuseNextBind: (response) => send(`refuse ${response}`),
    closeSession: () => send("close"),
    bindAs: (description) => send(`describe ${description}`),
    stop: () => stopProcess(child),
  };
  try {
    await waitFor(() => (lines().includes("ready") ? true : undefined), 10_000, "the portal");
  } catch (error) {
    await portal.stop();
    throw error;
  }
  return portal;
}
