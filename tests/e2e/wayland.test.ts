import { describe, expect, it } from "vitest";
import { type Desktop, readLog, run, startProgram, waitFor } from "./support/desktop";
import { startWaylandDesktop } from "./support/wayland";
import { endedAfterEachTest, openPageSession, type PageSession } from "./support/webdriver";

describe("starting on a Wayland desktop", () => {
  let desktop: Desktop | undefined;
  let page: PageSession | undefined;

  const ended = endedAfterEachTest();

  it("runs through XWayland and shows its window there", async () => {
    desktop = ended.desktop(await startWaylandDesktop({ xwayland: true }));
    page = ended.page(await openPageSession(desktop));
    expect(await page.invoke("cmd_show_window")).toEqual({ ok: true, value: null });
    const mapped = await waitFor(
      async () => {
        const info = await run(desktop!, "xwininfo", ["-name", "Kestro"]);
        return /Map State: IsViewable/.test(info) ? info : undefined;
      },
      10_000,
      "the window mapped on XWayland",
    );
    expect(mapped).toMatch(/Width: \d+/);
    expect(await page.invoke("app|version")).toEqual({ ok: true, value: "0.30.0" });
  });

  it("on a display that is not X11 leaves out the X-only parts and still serves its page", async () => {
    desktop = ended.desktop(await startWaylandDesktop({ xwayland: false }));
    desktop.env.KESTRO_TEST_NATIVE_WAYLAND = "1";
    page = ended.page(await openPageSession(desktop));
    expect(await page.invoke("cmd_show_window")).toEqual({ ok: true, value: null });
    // The monitor list is the X server's: none here, and the log says why.
    expect(await page.invoke("cmd_get_monitors")).toEqual({ ok: true, value: [] });
    expect(await page.invoke("app|version")).toEqual({ ok: true, value: "0.30.0" });
    // The shortcut needs key grabs on an X server: refused with a reason, not a crash.
    const log = await waitFor(
      () => {
        const text = readLog(desktop!);
        return text.includes("global shortcuts need an X server") &&
          text.includes("the monitors could not be listed: no X display")
          ? text
          : undefined;
      },
      10_000,
      "the shortcut's refusal in the log",
    );
    expect(log).not.toMatch(/\[ERROR\]\[webview\]/);
    expect(await page.invoke("cmd_hide_window")).toEqual({ ok: true, value: null });
  });

  it("without any X server ends at once with exit code 1 and says why", async () => {
    desktop = ended.desktop(await startWaylandDesktop({ xwayland: false }));
    const program = startProgram(desktop);
    const code = await Promise.race([
      program.exited,
      new Promise((done) => setTimeout(() => done("still running"), 10_000)),
    ]);
    await program.stop();
    expect(code).toBe(1);
    expect(program.output()).toContain(
      "[ERROR][host] start-up failed: no X server: DISPLAY is not set",
    );
  });
});
