import { hostname } from "node:os";
import { beforeAll, describe, expect, it } from "vitest";
import { type Desktop, startDesktop } from "./support/desktop";
import { endedAfterAllTests, openPageSession, type PageSession } from "./support/webdriver";

describe("the real program's page and its bridge", () => {
  let desktop: Desktop;
  let page: PageSession;

  const ended = endedAfterAllTests();

  beforeAll(async () => {
    desktop = ended.desktop(await startDesktop());
    page = ended.page(await openPageSession(desktop));
  });

  it("serves its own page from memory", async () => {
    expect(await page.url()).toBe("kestro://app/index.html");
    expect(await page.execute("return document.title")).toBe("Kestro");
    expect(await page.execute("return document.documentElement.lang")).toBe("en");
    expect(
      await page.execute("return document.getElementById('app').childElementCount"),
    ).toBeGreaterThan(0);
  });

  it("answers calls from the page and refuses what it must", async () => {
    const cases: [string, Record<string, unknown>, unknown][] = [
      ["cmd_get_hostname", {}, { ok: true, value: hostname() }],
      ["app|version", {}, { ok: true, value: "0.30.0" }],
      [
        "window|create",
        { label: "second" },
        { ok: false, error: "Command window|create not allowed by ACL" },
      ],
      ["CMD_RESTART", {}, { ok: false, error: "Command CMD_RESTART not found" }],
      ["cmd_set_preferred_monitor", { name: "" }, { ok: true, value: null }],
    ];
    for (const [command, args, expected] of cases) {
      expect(await page.invoke(command, args), command).toEqual(expected);
    }
    const wrongType = await page.invoke("cmd_set_auto_dismiss", { enabled: "false" });
    expect(wrongType.ok).toBe(false);
    expect(!wrongType.ok && wrongType.error).toMatch(
      /^invalid args `enabled` for command `cmd_set_auto_dismiss`: .+/,
    );
  });

  it("runs no inline script without the page's nonce, and applies nonced styles only", async () => {
    const outcome = await page.executeAsync<{ ran: boolean; violations: string[]; margin: string }>(
      `const done = arguments[0];
       const violations = [];
       document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
       const script = document.createElement("script");
       script.textContent = "window.__inlineRan = true";
       document.body.appendChild(script);
       const style = document.createElement("style");
       style.textContent = "#app { margin-left: 37px }";
       document.head.appendChild(style);
       setTimeout(() => done({
         ran: window.__inlineRan === true,
         violations,
         margin: getComputedStyle(document.getElementById("app")).marginLeft,
       }), 200);`,
    );
    expect(outcome.ran).toBe(false);
    expect(outcome.margin).not.toBe("37px");
    expect(outcome.violations.some((d) => d.startsWith("script-src"))).toBe(true);
    expect(outcome.violations.some((d) => d.startsWith("style-src"))).toBe(true);
  });

  it("refuses calls from a sandboxed frame inside the page and still answers the main frame", async () => {
    // The program's own page in a sandboxed frame has an opaque origin; it can reach the page's
    // message handler, though not the main frame's bridge.
    await page.executeAsync(
      `const done = arguments[0];
       const frame = document.createElement("iframe");
       frame.setAttribute("sandbox", "allow-scripts");
       frame.src = "kestro://app/index.html";
       frame.onload = () => done(true);
       document.body.appendChild(frame);`,
    );
    await page.switchToFrame(0);
    try {
      const fromFrame = await page.executeAsync<{ origin: string; outcome: string }>(
        `const done = arguments[0];
         const channel = window.webkit.messageHandlers.kestro;
         Promise.all(["cmd_get_hostname", "app|version"].map((cmd) =>
           channel.postMessage({ cmd, args: {} }).then(
             (value) => "answered " + JSON.stringify(value),
             (error) => String(error && error.message !== undefined ? error.message : error))))
           .then((outcomes) => done({ origin: String(window.origin), outcome: outcomes.join("; ") }));`,
      );
      expect(fromFrame.origin).toBe("null");
      expect(fromFrame.outcome).toBe(
        "Command cmd_get_hostname not allowed by ACL; Command app|version not allowed by ACL",
      );
    } finally {
      await page.switchToFrame(null);
    }
    expect(await page.invoke("cmd_get_hostname")).toEqual({ ok: true, value: hostname() });
    await page.execute("document.querySelector('iframe[sandbox]').remove(); return true");
  });
});
