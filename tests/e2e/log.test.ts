import { writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import {
  type Desktop,
  readLog,
  startDesktop,
  startProgram,
  waitFor,
  waitUntil,
} from "./support/desktop";
import { endedAfterEachTest, openPageSession } from "./support/webdriver";

const line = /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[(TRACE|DEBUG|INFO|WARN|ERROR)\]\[[^\]]+\] /;

const logLines = (desktop: Desktop) => readLog(desktop).split("\n").filter(Boolean);

describe("the log", () => {
  const ended = endedAfterEachTest();

  it("receives lines in its format from the host and from the page", async () => {
    const d = ended.desktop(await startDesktop());
    const page = ended.page(await openPageSession(d));
    // No StatusNotifierWatcher on this desktop's bus, so the tray says so.
    const host = await waitFor(
      () => logLines(d).find((l) => l.includes("[INFO][tray] no StatusNotifierWatcher")),
      10_000,
      "the host's line",
      async () => logLines(d).join("\n"),
    );
    expect(host).toMatch(line);
    const today = new Date();
    const pad = (n: number) => String(n).padStart(2, "0");
    expect(host.slice(0, 12)).toBe(
      `[${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}]`,
    );

    // GLib's own records come through the same log, debug level included.
    await waitFor(
      () => logLines(d).find((l) => /^\S+\[DEBUG\]\[GLib[^\]]*\] /.test(l)),
      10_000,
      "a GLib record",
      async () => logLines(d).join("\n"),
    );

    const sent = await page.invoke("log|log", {
      level: 5,
      message: "Update check failed: offline",
      location: "kestro://app/assets/main.js:3:14",
    });
    expect(sent).toEqual({ ok: true, value: null });
    const fromPage = await waitFor(() =>
      logLines(d).find((l) => l.includes("Update check failed: offline")),
    );
    expect(fromPage).toMatch(line);
    expect(fromPage).toContain("[ERROR][webview:kestro://app/assets/main.js:3:14] ");
    expect(logLines(d).every((l) => line.test(l))).toBe(true);
  });

  it("keeps the program running on standard output alone when its folder cannot be made", async () => {
    const desktop = ended.desktop(await startDesktop());
    mkdirSync(desktop.env.XDG_STATE_HOME!, { recursive: true });
    writeFileSync(join(desktop.env.XDG_STATE_HOME!, "com.kestro.app"), "not a folder");
    const program = startProgram(desktop);
    try {
      await waitUntil(
        () => program.output().includes("[INFO][tray] no StatusNotifierWatcher"),
        15_000,
        "the tray's line on standard output",
        async () => program.output(),
      );
      expect(program.output()).toMatch(/\[WARN\]\[log\] no log file at .*Kestro\.log: /);
      expect(program.child.exitCode).toBeNull();
    } finally {
      await program.stop();
    }
  });
});
