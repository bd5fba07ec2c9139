// A link the page opens reaches the desktop's browser with the environment the program was given:
// the web engine settings the program chose for its own page stay its own.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { type Desktop, startDesktop, waitUntil } from "./support/desktop";
import { seedStores } from "./support/seed";
import { endedAfterEachTest, openPageSession } from "./support/webdriver";

const ended = endedAfterEachTest();

/** Makes a script that writes its environment to `seen` the desktop's browser. */
function installBrowser(desktop: Desktop, seen: string) {
  const script = join(desktop.home, "browser.sh");
  writeFileSync(script, `#!/bin/sh\nenv > "${seen}.part" && mv "${seen}.part" "${seen}"\n`);
  chmodSync(script, 0o755);
  const applications = join(desktop.env.XDG_DATA_HOME!, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\nMimeType=x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(desktop.env.XDG_CONFIG_HOME!, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n",
  );
}

describe("opening a link", () => {
  it.each([
    { given: {}, passed: [] },
    { given: { JSC_useDFGJIT: "1" }, passed: ["JSC_useDFGJIT=1"] },
  ])(
    "passes on the engine settings given ($given) and none of its own",
    async ({ given, passed }) => {
      const desktop = ended.desktop(await startDesktop());
      Object.assign(desktop.env, given);
      seedStores(desktop);
      const seen = join(desktop.home, "browser-environment");
      installBrowser(desktop, seen);
      const page = ended.page(await openPageSession(desktop));
      expect(await page.invoke("opener|open_url", { url: "https://kestro.app/" })).toEqual({
        ok: true,
        value: null,
      });
      await waitUntil(() => existsSync(seen), 10_000, "the browser");
      const environment = readFileSync(seen, "utf8").split("\n");
      const engineSettings = environment.filter(
        (entry) => entry.startsWith("JSC_") || entry.startsWith("WEBKIT_SKIA_"),
      );
      expect(engineSettings).toEqual(passed);
    },
  );
});
