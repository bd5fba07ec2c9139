// The real program's fonts: the installed-font list and check answer from the computer's font
// configuration, and the shipped faces load from the program's own origin under its policy.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";
import { type Desktop, startDesktop } from "./support/desktop";
import { endedAfterAllTests, openPageSession, type PageSession } from "./support/webdriver";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");

describe("the real program's fonts", () => {
  let desktop: Desktop;
  let page: PageSession;

  const ended = endedAfterAllTests();

  beforeAll(async () => {
    desktop = ended.desktop(await startDesktop());
    page = ended.page(await openPageSession(desktop));
  });

  const fcList = () =>
    execFileSync("fc-list", [":", "family"], { encoding: "utf8", env: desktop.env })
      .split("\n")
      .flatMap((line) => line.split(","))
      .filter((name) => name !== "");

  async function families(): Promise<string[]> {
    const listed = await page.invoke("font|families", {});
    if (!listed.ok) throw new Error(listed.error);
    return listed.value as string[];
  }

  it("lists every family fc-list prints, each once", async () => {
    const expected = new Set(fcList());
    const listed = await families();
    expect(new Set(listed)).toEqual(expected);
    expect(listed.length).toBe(new Set(listed).size);
  });

  it("a font installed while the program runs shows at the next list", async () => {
    const fonts = join(desktop.env.XDG_DATA_HOME!, "fonts");
    expect(await families()).not.toContain("Orbitron");
    // The font configuration notices changes by folder times, in whole seconds.
    await new Promise((done) => setTimeout(done, 1100));
    mkdirSync(fonts, { recursive: true });
    copyFileSync(
      join(root, "node_modules/@fontsource/orbitron/files/orbitron-latin-400-normal.woff2"),
      join(fonts, "orbitron.woff2"),
    );
    expect(await families()).toContain("Orbitron");
    expect(await page.invoke("font|has_family", { family: "Orbitron" })).toEqual({
      ok: true,
      value: true,
    });
  });

  it("asks the font configuration whether a family exists", async () => {
    const [first] = fcList();
    for (const [family, expected] of [
      [first, true],
      [first.toUpperCase(), true],
      ["No Such Face Anywhere", false],
      ['Quote" \\ Face', false],
      ["x".repeat(500), false],
    ] as const) {
      expect(await page.invoke("font|has_family", { family }), family).toEqual({
        ok: true,
        value: expected,
      });
    }
  });

  it("draws the shipped faces from its own origin under its security policy", async () => {
    const outcome = await page.executeAsync<{ faces: string[]; violations: string[] }>(
      `const done = arguments[0];
       const violations = [];
       document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective + " " + e.blockedURI));
       Promise.all(['"Caveat"', '"JetBrains Mono"', '"Orbitron"'].flatMap((family) =>
         [400, 600].map((weight) => document.fonts.load(weight + " 16px " + family, "Kestro"))))
         .then((loaded) => done({
           faces: loaded.flat().map((face) => face.family.replaceAll('"', "") + " " + face.weight + " " + face.status),
           violations,
         }), (error) => done({ faces: [String(error)], violations }));`,
    );
    expect(outcome.violations).toEqual([]);
    expect(new Set(outcome.faces)).toEqual(
      new Set(
        ["Caveat", "JetBrains Mono", "Orbitron"].flatMap((family) =>
          [400, 600].map((weight) => `${family} ${weight} loaded`),
        ),
      ),
    );
  });
});
