import { mkdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { buildDir, type Desktop, startDesktop, startProgram, waitUntil } from "./support/desktop";
import { storedContents, typeNewCard } from "./support/notes";
import { seedStores } from "./support/seed";
import { endedAfterEachTest, openPageSession, pageHas } from "./support/webdriver";

describe("two hosts on one data folder", () => {
  const ended = endedAfterEachTest();

  it("a host started directly, from another login, ends with a message and writes nothing", async () => {
    const desktop: Desktop = ended.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop);
    const page = ended.page(await openPageSession(desktop));
    await waitUntil(() => pageHas(page, ".add-btn"), 20_000, "the board");
    await typeNewCard(desktop, page, "Mine");
    const board = join(desktop.dataDir, "board.json");
    await waitUntil(() => storedContents(board).includes("Mine"), 10_000, "the saved note");
    const before = { bytes: readFileSync(board, "utf8"), mtime: statSync(board).mtimeMs };

    // Another runtime folder: the launcher's instance lock there is free.
    const otherRuntime = join(desktop.home, "other-runtime");
    mkdirSync(otherRuntime, { mode: 0o700 });
    const second = startProgram(
      { ...desktop, env: { ...desktop.env, XDG_RUNTIME_DIR: otherRuntime } },
      join(buildDir, "kestro-host"),
    );
    expect(await second.exited).toBe(1);
    expect(second.output()).toContain(
      `another Kestro is running with the data folder ${desktop.dataDir}; this start ends without changing anything there`,
    );
    expect(readFileSync(board, "utf8")).toBe(before.bytes);
    expect(statSync(board).mtimeMs).toBe(before.mtime);
  });
});
