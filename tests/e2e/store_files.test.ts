import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { type Desktop, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { endedAfterEachTest, openPageSession, type PageSession } from "./support/webdriver";

describe("store files the program cannot use", () => {
  let desktop: Desktop;
  let page: PageSession | undefined;

  const ended = endedAfterEachTest();

  it("starts fresh from a board.json nested 100,000 levels deep and keeps the file aside", async () => {
    desktop = ended.desktop(await startDesktop());
    mkdirSync(desktop.dataDir, { recursive: true });
    const deep = `{"board":${"[".repeat(100_000)}${"]".repeat(100_000)}}`;
    writeFileSync(join(desktop.dataDir, "board.json"), deep);
    writeFileSync(
      join(desktop.dataDir, "settings.json"),
      JSON.stringify({ settings: { showOnLaunch: false } }),
    );

    page = ended.page(await openPageSession(desktop));
    const keptAside = () =>
      readdirSync(desktop.dataDir).filter((name) => name.startsWith("board.json.corrupt-"));
    await waitUntil(() => keptAside().length > 0, 20_000, "the kept copy");
    await waitUntil(
      () => page!.execute<boolean>("return !!document.querySelector('#app')?.firstChild"),
      20_000,
      "the page",
    );
    const aside = keptAside();
    expect(aside).toHaveLength(1);
    expect(readFileSync(join(desktop.dataDir, aside[0]!), "utf8")).toBe(deep);
    // The user is told where the old board went.
    const keptPath = join(desktop.dataDir, aside[0]!);
    const notice = await waitFor(
      async () => {
        const text = await page!.execute<string>(
          "return document.querySelector('.notices')?.textContent ?? ''",
        );
        return text.includes(keptPath) ? text : undefined;
      },
      10_000,
      "the notice naming the kept copy",
    );
    expect(notice).toContain("board.json could not be read, so Kestro started without it.");
    expect(await page.invoke("store|load", { path: "board.json" })).toEqual({
      ok: true,
      value: { keptAside: join(desktop.dataDir, aside[0]!) },
    });
    // The host still answers: it did not fall over writing the board out to the page.
    expect(await page.invoke("store|get", { path: "board.json", key: "board" })).toEqual({
      ok: true,
      value: expect.objectContaining({ found: expect.any(Boolean) }),
    });
  });
});
