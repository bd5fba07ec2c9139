import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { type Desktop, run, startDesktop } from "./support/desktop";
import { openPageSession, type PageSession } from "./support/webdriver";

let desktop: Desktop;
let page: PageSession;
beforeAll(async () => {
  desktop = await startDesktop({ windowManager: true });
  mkdirSync(desktop.dataDir, { recursive: true });
  writeFileSync(join(desktop.dataDir, "board.json"), JSON.stringify({ board: { columns: [{ id: "a", title: "A", order: 0, createdAt: "2026-12-01T09:00:00.000Z", updatedAt: "2026-12-01T09:00:00.000Z" }], cards: [] } }));
  writeFileSync(join(desktop.dataDir, "settings.json"), JSON.stringify({ settings: { showOnLaunch: false } }));
  page = await openPageSession(desktop);
});
afterAll(async () => { await page?.close(); await desktop?.stop(); });
const sleep = (ms: number) => new Promise((d) => setTimeout(d, ms));
it("probe", async () => {
  await sleep(1500);
  await page.execute("window.__ev=[]; window.__KESTRO_HOST__.listen('request-hide',()=>__ev.push('rh')); window.__KESTRO_HOST__.listen('window:focus-changed',(f)=>__ev.push('focus '+f));");
  const state = () => page.execute("return JSON.stringify({ev: window.__ev, shell: document.querySelector('.shell')?.className, vis: document.visibilityState})");
  console.log("start", await state(), await run(desktop, "xdotool", ["search", "--onlyvisible", "--name", "^Kestro$"]).catch(() => "none"));
  await run(desktop, "xdotool", ["key", "ctrl+shift+k"]);
  await sleep(1500);
  console.log("after1", await state(), await run(desktop, "xdotool", ["search", "--onlyvisible", "--name", "^Kestro$"]).catch(() => "none"));
  await run(desktop, "xdotool", ["key", "ctrl+shift+k"]);
  await sleep(1500);
  console.log("after2", await state(), await run(desktop, "xdotool", ["search", "--onlyvisible", "--name", "^Kestro$"]).catch(() => "none"));
});
