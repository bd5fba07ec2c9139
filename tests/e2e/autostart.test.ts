import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { type Desktop, programPath, startDesktop, waitUntil } from "./support/desktop";
import { endedAfterAllTests, openPageSession, type PageSession } from "./support/webdriver";

describe("start at login", () => {
  let desktop: Desktop;
  let page: PageSession;
  let entry: string;

  const ended = endedAfterAllTests();

  beforeAll(async () => {
    desktop = ended.desktop(await startDesktop());
    entry = join(desktop.env.XDG_CONFIG_HOME!, "autostart", "Kestro.desktop");
  });

  it("is switched on by the page at start, following a moved executable, and off again", async () => {
    // An entry an earlier copy of the program left at another place.
    mkdirSync(join(desktop.env.XDG_CONFIG_HOME!, "autostart"));
    writeFileSync(entry, '[Desktop Entry]\nType=Application\nExec="/old/place/kestro"\n');
    page = ended.page(await openPageSession(desktop));
    const exec = `Exec="${realpathSync(programPath("kestro-automation"))}"`;
    await waitUntil(
      () => existsSync(entry) && readFileSync(entry, "utf8").includes(exec),
      10_000,
      "the autostart entry",
      async () => (existsSync(entry) ? readFileSync(entry, "utf8") : "no entry"),
    );
    expect(readFileSync(entry, "utf8")).not.toContain("/old/place");
    expect(await page.invoke("autostart|is_enabled")).toEqual({ ok: true, value: true });

    expect(await page.invoke("autostart|disable")).toEqual({ ok: true, value: null });
    expect(existsSync(entry)).toBe(false);
    expect(await page.invoke("autostart|is_enabled")).toEqual({ ok: true, value: false });

    expect(await page.invoke("autostart|enable")).toEqual({ ok: true, value: null });
    expect(readFileSync(entry, "utf8")).toContain(exec);
  });
});
