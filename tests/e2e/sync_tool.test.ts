import { type ChildProcess, spawn } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { type Desktop, startDesktop, stopProcess, waitUntil } from "./support/desktop";
import { typeNewCard } from "./support/notes";
import { ended, programPid } from "./support/procs";
import { seedStores } from "./support/seed";
import { choose, trayOwner } from "./support/tray";
import {
  endedAfterEachTest,
  openPageSession,
  type PageSession,
  pageHas,
} from "./support/webdriver";

// The sync tool's own version of the board: one section, one task.
const theirs = JSON.stringify({
  sections: [{ gid: "s", name: "Synced" }],
  data: [{ gid: "t", name: "From the other device", memberships: [{ section: { gid: "s" } }] }],
});

/** A process that puts its version in place of `file` by an atomic rename every `ms`. */
function startSyncTool(file: string, ms: number): ChildProcess {
  const script = `const fs = require("node:fs");
    const [file, text, ms] = process.argv.slice(1);
    setInterval(() => { fs.writeFileSync(file + ".sync", text); fs.renameSync(file + ".sync", file); }, Number(ms));`;
  return spawn(process.execPath, ["-e", script, file, theirs, String(ms)], { stdio: "ignore" });
}

describe("a data file that a sync tool keeps replacing", () => {
  let desktop: Desktop;
  let page: PageSession;
  let tool: ChildProcess | undefined;
  const ended_ = endedAfterEachTest();
  afterEach(async () => {
    if (tool) await stopProcess(tool);
    tool = undefined;
  });

  it.each([200, 2000])(
    "every typed note ends in a file when it is replaced every %i ms",
    async (ms) => {
      desktop = ended_.desktop(await startDesktop({ windowManager: true }));
      const folder = join(desktop.home, "synced");
      mkdirSync(folder);
      const file = join(folder, "tasks.json");
      writeFileSync(file, theirs);
      seedStores(desktop, { dataFilePath: file });
      page = ended_.page(await openPageSession(desktop));
      await waitUntil(() => pageHas(page, ".add-btn"), 20_000, "the board");
      tool = startSyncTool(file, ms);

      const texts = () =>
        readdirSync(folder)
          .filter((name) => name.endsWith(".json"))
          .map((name) => readFileSync(join(folder, name), "utf8"));
      const notes = ["Alpha", "Bravo", "Charlie", "Delta"];
      for (const note of notes) {
        // The tool's version may replace the board, editor and all, as soon as a save finds it.
        await typeNewCard(desktop, page, note, { taken: false });
        // The user's rhythm: a note, then a second's pause, in which the page saves it. Between
        // saves the tool's version may well be the only one in the data file.
        await new Promise((done) => setTimeout(done, 1000));
      }
      // Ours went beside theirs, and the user is told where both are.
      await waitUntil(
        async () =>
          (
            await page.execute<string>(
              "return document.querySelector('.notices')?.textContent ?? ''",
            )
          ).includes(`${file} was changed by another program`),
        20_000,
        "the notice",
      );

      const pid = programPid(desktop)!;
      await choose(desktop, (await trayOwner(desktop))!, "Quit");
      await waitUntil(() => ended(pid), 20_000, "the end");
      await stopProcess(tool);
      tool = undefined;
      const left = texts();
      for (const note of notes)
        expect(
          left.some((text) => text.includes(note)),
          note,
        ).toBe(true);
      const copies = readdirSync(folder).filter((name) => name.startsWith("tasks.conflict-"));
      expect(copies.every((name) => name.startsWith("tasks.conflict-kestro-"))).toBe(true);
      // One copy per content.
      const contents = copies.map((name) => readFileSync(join(folder, name), "utf8"));
      expect(new Set(contents).size).toBe(contents.length);
    },
  );
});
