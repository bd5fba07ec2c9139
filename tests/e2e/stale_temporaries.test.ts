import { existsSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { buildDir, startDesktop, waitUntil } from "./support/desktop";
import { seedStores } from "./support/seed";
import { endedAfterEachTest, openPageSession, pageHas } from "./support/webdriver";

describe("what a killed update left beside the program", () => {
  const ended = endedAfterEachTest();
  // As an install killed after its download would leave it: unlocked, beside the executable.
  const stale = join(buildDir, ".kestro-automation.update-Xy12Zw");
  afterEach(() => rmSync(stale, { force: true }));

  it("is removed at the next start", async () => {
    writeFileSync(stale, Buffer.alloc(1 << 20));
    const desktop = ended.desktop(await startDesktop());
    seedStores(desktop);
    const page = ended.page(await openPageSession(desktop));
    await waitUntil(() => pageHas(page, ".add-btn"), 20_000, "the board");
    expect(existsSync(stale)).toBe(false);
  });
});
