// Drives the real program's page through WebKitWebDriver and the test-only kestro-automation build.
import { spawn, type ChildProcess } from "node:child_process";
import { createServer } from "node:net";
import { afterAll, afterEach } from "vitest";
import { type Desktop, programPath, stopProcess, waitFor } from "./desktop";

export type CallResult = { ok: true; value: unknown } | { ok: false; error: string };

export interface PageSession {
  /** Runs a script in the page and returns its result. */
  execute<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** Runs an async script in the page; the script calls `arguments[arguments.length - 1]` when done. */
  executeAsync<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** Calls a host command from the page through its bridge. */
  invoke(command: string, args?: Record<string, unknown>): Promise<CallResult>;
  url(): Promise<string>;
  /** Makes later scripts run in the page's frame number `index`, or in the main frame with null. */
  switchToFrame(index: number | null): Promise<void>;
  close(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((done, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => done(port));
    });
    server.on("error", reject);
  });
}

/** Starts `binary` (by default the build's kestro-automation) under WebDriver. */
export async function openPageSession(
  desktop: Desktop,
  binary = programPath("kestro-automation"),
): Promise<PageSession> {
  const port = await freePort();
  const driver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: desktop.env,
    stdio: "ignore",
  });
  const base = `http://127.0.0.1:${port}`;
  const request = async (method: string, path: string, body?: unknown) => {
    const response = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await response.json()) as { value: unknown };
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  try {
    await waitFor(() => request("GET", "/status").then(() => true), 10_000, "WebKitWebDriver");
    const created = (await request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary, args: [] },
        },
      },
    })) as { sessionId: string };
    const session = `/session/${created.sessionId}`;
    const page: PageSession = {
      execute: async <T>(script: string, args: unknown[] = []) =>
        (await request("POST", `${session}/execute/sync`, { script, args })) as T,
      executeAsync: async <T>(script: string, args: unknown[] = []) =>
        (await request("POST", `${session}/execute/async`, { script, args })) as T,
      invoke: (command, args = {}) =>
        page.executeAsync<CallResult>(
          `const [command, args, done] = arguments;
           window.__KESTRO_HOST__.invoke(command, args).then(
             (value) => done({ ok: true, value: value === undefined ? null : value }),
             (error) => done({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));`,
          [command, args],
        ),
      url: async () => (await request("GET", `${session}/url`)) as string,
      switchToFrame: async (index) => {
        await request("POST", `${session}/frame`, { id: index });
      },
      close: async () => {
        await request("DELETE", session).catch(() => undefined);
        await stopProcess(driver);
      },
    };
    // The page is ready once its bridge and its root view are there.
    await waitFor(
      () =>
        page
          .execute<boolean>("return !!window.__KESTRO_HOST__ && document.readyState === 'complete'")
          .then((ready) => (ready ? true : undefined)),
      20_000,
      "the program's page",
    );
    return page;
  } catch (error) {
    await stopProcess(driver);
    throw error;
  }
}

/**
 * The shown shell once its entrance is over, where the board lies at its place: the entrance sets
 * the shell's opacity on the element itself while it plays, and a loaded machine draws it slowly.
 */
export const settledShell = '.shell.visible:not([style*="opacity"])';

/** Whether the page has an element matching `selector`. */
export function pageHas(page: PageSession, selector: string): Promise<boolean> {
  return page.execute<boolean>("return !!document.querySelector(arguments[0])", [selector]);
}

/**
 * For tests that start their own desktop: the desktop and page handed over are ended after each
 * test, passed or failed.
 */
export const endedAfterEachTest = () => endedAfter(afterEach);

/** The same for a desktop that a whole file shares: ended once its last test has run. */
export const endedAfterAllTests = () => endedAfter(afterAll);

function endedAfter(hook: (end: () => Promise<void>) => void) {
  let desktop: Desktop | undefined;
  let page: PageSession | undefined;
  hook(async () => {
    await page?.close();
    await desktop?.stop();
    page = desktop = undefined;
  });
  return {
    desktop: (started: Desktop) => (desktop = started),
    page: (opened: PageSession) => (page = opened),
  };
}
