import { afterEach, describe, expect, it } from "vitest";
import { type Desktop, run, startProgram, waitFor } from "./support/desktop";
import { startWaylandDesktop } from "./support/wayland";
import { openPageSession, type PageSession } from "./support/webdriver";

describe("starting on a Wayland desktop", () => {
  let desktop: Desktop | undefined;
  let page: PageSession | undefined;

  afterEach(async () => {
    await page?.close();
    page = undefined;
    await desktop?.stop();
    desktop = undefined;
  });

  it("runs through XWayland and shows its window there", async () => {
    desktop = await startWaylandDesktop({ xwayland: true });
    page = await openPageSession(desktop);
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

  it("without any X server ends at once with exit code 1 and says why", async () => {
    desktop = await startWaylandDesktop({ xwayland: false });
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
