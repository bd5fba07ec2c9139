import { readFileSync } from "node:fs";
import { beforeEach, describe, expect, it } from "vitest";
import { type Desktop, readLog, run, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { childrenOf, ended as hasEnded, processInfo, programPid } from "./support/procs";
import { seedStores } from "./support/seed";
import { trayOwner } from "./support/tray";
import { endedAfterEachTest, openPageSession, type PageSession } from "./support/webdriver";
import { pressKeys, shownOverlay } from "./support/x11";

describe("when the page's web process dies", () => {
  let desktop: Desktop;
  let page: PageSession;

  const ended = endedAfterEachTest();

  beforeEach(async () => {
    desktop = ended.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop);
    page = ended.page(await openPageSession(desktop));
  });

  it("the new web process, like the first, runs scripts without the optimising tiers", async () => {
    const pid = programPid(desktop)!;
    const engineSettings = (web: number) =>
      readFileSync(`/proc/${web}/environ`, "utf8")
        .split("\0")
        .filter((entry) => entry.startsWith("JSC_"));
    const web = childrenOf(pid).find((child) => child.name === "WebKitWebProces")!;
    expect(engineSettings(web.pid)).toEqual(["JSC_useDFGJIT=0"]);
    process.kill(web.pid, "SIGKILL");
    const again = await waitFor(
      () =>
        childrenOf(pid).find((child) => child.name === "WebKitWebProces" && child.pid !== web.pid),
      10_000,
      "a new web process",
    );
    expect(engineSettings(again.pid)).toEqual(["JSC_useDFGJIT=0"]);
  });

  it("the shortcut still hides the overlay, and the page comes back", async () => {
    expect((await page.invoke("cmd_show_window")).ok).toBe(true);
    await waitFor(() => shownOverlay(desktop), 10_000, "the overlay");
    const pid = programPid(desktop)!;
    const web = childrenOf(pid).find((child) => child.name === "WebKitWebProces");
    expect(web).toBeDefined();
    process.kill(web!.pid, "SIGKILL");
    // No page listens for "request-hide" now: the host hides the window itself.
    const pressed = performance.now();
    await pressKeys(desktop, "ctrl+shift+k");
    await waitFor(
      async () => ((await shownOverlay(desktop)) ? undefined : true),
      5_000,
      "the overlay hidden",
    );
    expect(performance.now() - pressed).toBeLessThan(1_500);

    // The page is loaded again in a new web process. Once it is back it answers a press with its
    // own exit, sooner than the host's bound; until then the host hides after its second.
    const again = await waitFor(
      () =>
        childrenOf(pid).find((child) => child.name === "WebKitWebProces" && child.pid !== web!.pid),
      10_000,
      "a new web process",
    );
    expect(again).toBeDefined();
    const hideTimes: number[] = [];
    await waitFor(
      async () => {
        await pressKeys(desktop, "ctrl+shift+k");
        await waitFor(() => shownOverlay(desktop), 10_000, "the overlay shown again");
        const press = performance.now();
        await pressKeys(desktop, "ctrl+shift+k");
        await waitFor(
          async () => ((await shownOverlay(desktop)) ? undefined : true),
          5_000,
          "the overlay hidden again",
        );
        hideTimes.push(Math.round(performance.now() - press));
        return hideTimes[hideTimes.length - 1] < 900 ? true : undefined;
      },
      30_000,
      "the page's own hide",
      async () => `hides took ${hideTimes.join(", ")} ms`,
    );
  });

  it("web processes killed again as they appear leave the program in the tray, saying so", async () => {
    const pid = programPid(desktop)!;
    const owner = await trayOwner(desktop);
    expect(owner).toBeDefined();
    const windowsNamedKestro = async () =>
      (await run(desktop, "xdotool", ["search", "--name", "^Kestro$"])).trim().split("\n").length;
    const windowsBefore = await windowsNamedKestro();
    const killed = new Set<number>();
    // A web process killed before it has reported to the engine that started it takes the
    // engine down with it (inside the engine's own launcher); one that runs threads of its own
    // has reported.
    const running = (web: number) => {
      try {
        const threads = /^Threads:\s+(\d+)/m.exec(readFileSync(`/proc/${web}/status`, "utf8"));
        return Number(threads?.[1] ?? 0) >= 3;
      } catch {
        return false;
      }
    };
    const newWebProcess = () =>
      childrenOf(pid).find(
        (child) => child.name === "WebKitWebProces" && !killed.has(child.pid) && running(child.pid),
      );
    // The page's process, then each one started to load the page again.
    for (let round = 0; round < 5; round++) {
      const web = await waitFor(
        newWebProcess,
        10_000,
        `web process ${round + 1}`,
        async () =>
          `host: ${JSON.stringify(processInfo(pid))} children: ${JSON.stringify(childrenOf(pid))}; log: ${readLog(
            desktop,
          )
            .split("\n")
            .filter((l) => !l.includes("DEBUG"))
            .join("\n")}`,
      );
      killed.add(web.pid);
      process.kill(web.pid, "SIGKILL");
    }
    await waitUntil(
      () => readLog(desktop).includes("it is not loaded again"),
      10_000,
      "the program giving up on the page",
    );
    expect(hasEnded(pid)).toBe(false);
    expect(await trayOwner(desktop)).toBe(owner);
    // The notice is a window of its own.
    await waitUntil(async () => (await windowsNamedKestro()) > windowsBefore, 10_000, "the notice");
  });
});
