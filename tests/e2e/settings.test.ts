// The onboarding and the settings panel in the real program: what they write, the shortcut they
// register with the X server, and the desktop's save dialog.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { type Desktop, run, startDesktop, waitFor, waitUntil } from "./support/desktop";
import { seedStores } from "./support/seed";
import {
  endedAfterEachTest,
  openPageSession,
  type PageSession,
  pageHas,
  settledShell,
} from "./support/webdriver";
import { focusedWindow, pressKeys, shownOverlay } from "./support/x11";

const ended = endedAfterEachTest();

async function start(
  seed?: Record<string, unknown>,
): Promise<{ desktop: Desktop; page: PageSession }> {
  const desktop = ended.desktop(await startDesktop({ windowManager: true }));
  if (seed) seedStores(desktop, seed);
  const page = ended.page(await openPageSession(desktop));
  return { desktop, page };
}

/** The stored value under `key` of a store file, once the file holds one. */
function stored(desktop: Desktop, file: string, key: string): Record<string, unknown> | undefined {
  const path = join(desktop.dataDir, file);
  if (!existsSync(path)) return undefined;
  try {
    return (JSON.parse(readFileSync(path, "utf8")) as Record<string, Record<string, unknown>>)[key];
  } catch {
    return undefined; // caught between writes
  }
}

/** Clicks the element the selector finds (optionally the one whose text is `text`). */
async function click(page: PageSession, selector: string, text?: string): Promise<void> {
  const found = await page.execute<boolean>(
    `const [selector, text] = arguments;
     const element = [...document.querySelectorAll(selector)].find(
       (e) => text === null || e.textContent.trim() === text);
     if (!element) return false;
     element.click();
     return true;`,
    [selector, text ?? null],
  );
  if (!found) throw new Error(`nothing to click at ${selector} ${text ?? ""}`);
}

/** The welcome after Finish; it stands for 5 s, so it is read first. */
function welcomeText(page: PageSession): Promise<string> {
  return waitFor(
    () =>
      page
        .execute<
          string | null
        >("return document.querySelector('.welcome-toast')?.textContent ?? null")
        .then((text) => text ?? undefined),
    5_000,
    "the welcome",
  );
}

/** Opens the settings on "General" over a shown board. */
async function openGeneralSettings(desktop: Desktop, page: PageSession): Promise<string> {
  await pressKeys(desktop, "ctrl+shift+k");
  const overlay = await waitFor(() => shownOverlay(desktop), 10_000, "the overlay");
  await waitUntil(() => pageHas(page, settledShell), 10_000, "the shell");
  await click(page, "[aria-label=Settings]");
  await click(page, "[role=tab]", "General");
  return overlay;
}

describe("first start", () => {
  it("shows the onboarding; a template and Finish write the board and the settings", async () => {
    const { desktop, page } = await start();
    await waitFor(() => shownOverlay(desktop), 15_000, "the overlay shown at start");
    await waitUntil(() => pageHas(page, ".onboarding"), 10_000, "the onboarding");
    await click(page, ".template-tile .tile-name", "Software Dev");
    await click(page, ".tile .tile-name", "Freeform");
    await click(page, ".nav-main", "Next");
    await click(page, ".tile .tile-name", "Mono");
    await click(page, ".nav-main", "Finish");
    const welcome = await welcomeText(page);
    expect(welcome).toBe("All set! Press Ctrl+Shift+K to toggle Kestro anytime.");

    const board = await waitFor(
      () => stored(desktop, "board.json", "board") as { columns: { title: string }[] } | undefined,
      10_000,
      "board.json",
    );
    expect(board.columns.map((column) => column.title)).toEqual([
      "Backlog",
      "In Progress",
      "Review",
      "Done",
    ]);
    const settings = await waitFor(
      () => {
        const value = stored(desktop, "settings.json", "settings");
        return value?.fontFamily === "mono" && value.mode === "freeform" ? value : undefined;
      },
      10_000,
      "settings.json with the choices",
    );
    expect(settings.shortcut).toBe("CommandOrControl+Shift+K");
  });
});

describe("first start with stored settings and an empty board", () => {
  it("the onboarding shows the stored choices, and an untouched Finish leaves settings.json as it was", async () => {
    const seeded = {
      shortcut: "CommandOrControl+Alt+J",
      fontFamily: "mono",
      mode: "freeform",
      defaultFontSize: "large",
    };
    const desktop = ended.desktop(await startDesktop({ windowManager: true }));
    seedStores(desktop, seeded, { columns: [], cards: [] });
    const settingsFile = join(desktop.dataDir, "settings.json");
    const before = readFileSync(settingsFile, "utf8");
    const page = ended.page(await openPageSession(desktop));
    await waitFor(() => shownOverlay(desktop), 15_000, "the overlay shown at start");
    await waitUntil(() => pageHas(page, ".onboarding"), 10_000, "the onboarding");
    const pressed = () =>
      page.execute<string[]>(
        "return [...document.querySelectorAll('.onboarding [aria-pressed=true] .tile-name')].map((e) => e.textContent)",
      );
    expect(await pressed()).toEqual(["Freeform"]);
    await click(page, ".template-tile .tile-name", "Blank Board");
    await click(page, ".nav-main", "Next");
    expect(await pressed()).toEqual(["Mono", "Large"]);
    await click(page, ".nav-main", "Finish");
    const welcome = await welcomeText(page);
    expect(welcome).toBe("All set! Press Ctrl+Alt+J to toggle Kestro anytime.");
    // The board is written after Finish; by then a settings write would have been sent too.
    await waitUntil(
      () =>
        (stored(desktop, "board.json", "board") as { columns: unknown[] })?.columns.length === 1,
      10_000,
      "board.json with the template",
    );
    expect(readFileSync(settingsFile, "utf8")).toBe(before);
    // The stored shortcut stays registered with the X server.
    await pressKeys(desktop, "ctrl+alt+j");
    await waitFor(
      async () => ((await shownOverlay(desktop)) ? undefined : true),
      10_000,
      "the overlay hidden by the stored shortcut",
    );
  });
});

/** Starts a recording in the shortcut row and waits until the recorder has the keyboard. */
async function startRecording(page: PageSession) {
  await click(page, ".shortcut-badge");
  await waitUntil(
    async () =>
      (await page.execute<string>("return document.activeElement?.textContent ?? ''")) ===
      "Press keys...",
    5_000,
    "the recorder focused",
  );
}

describe("settings panel", () => {
  it("a shortcut recorded there toggles the overlay through the X server; the old one no longer does", async () => {
    const { desktop, page } = await start({});
    await openGeneralSettings(desktop, page);
    await startRecording(page);
    // The keys reach the recorder as a keyboard would send them.
    await pressKeys(desktop, "ctrl+alt+j");
    await waitUntil(
      () => stored(desktop, "settings.json", "settings")?.shortcut === "CommandOrControl+Alt+J",
      10_000,
      "the new shortcut stored",
    );
    expect(
      await page.execute<string>("return document.querySelector('.shortcut-badge').textContent"),
    ).toBe("Ctrl+Alt+J");
    await pressKeys(desktop, "Escape");
    await waitUntil(
      () => page.execute<boolean>("return !document.querySelector('.settings-panel')"),
      5_000,
      "the panel closed",
    );
    expect(await shownOverlay(desktop)).toBeDefined();

    await pressKeys(desktop, "ctrl+alt+j");
    await waitFor(
      async () => ((await shownOverlay(desktop)) ? undefined : true),
      5_000,
      "hidden by the new shortcut",
    );
    await pressKeys(desktop, "ctrl+shift+k");
    await new Promise((done) => setTimeout(done, 1500));
    expect(await shownOverlay(desktop)).toBeUndefined();
    await pressKeys(desktop, "ctrl+alt+j");
    await waitFor(() => shownOverlay(desktop), 5_000, "shown by the new shortcut");
  });

  it("the shortcut in force is recorded while the overlay stays, and toggles again afterwards", async () => {
    const { desktop, page } = await start({});
    const overlay = await openGeneralSettings(desktop, page);
    await startRecording(page);
    await pressKeys(desktop, "ctrl+shift+k");
    await waitUntil(
      async () =>
        (await page.execute<string>(
          "return document.querySelector('.shortcut-badge').textContent",
        )) === "Ctrl+Shift+K",
      5_000,
      "the recording ended",
    );
    await new Promise((done) => setTimeout(done, 1000));
    expect(await shownOverlay(desktop)).toBe(overlay);
    await pressKeys(desktop, "Escape");
    await waitUntil(
      () => page.execute<boolean>("return !document.querySelector('.settings-panel')"),
      5_000,
      "the panel closed",
    );
    await pressKeys(desktop, "ctrl+shift+k");
    await waitFor(
      async () => ((await shownOverlay(desktop)) ? undefined : true),
      5_000,
      "hidden by the shortcut",
    );
  });

  it("Browse opens the desktop's save dialog over the overlay; a path typed there becomes the data file", async () => {
    const { desktop, page } = await start({});
    const overlay = await openGeneralSettings(desktop, page);
    await click(page, ".file-button", "Browse");
    const dialog = await waitFor(
      async () =>
        (
          await run(desktop, "xdotool", ["search", "--onlyvisible", "--name", "^Save File$"]).catch(
            () => "",
          )
        )
          .trim()
          .split("\n")[0] || undefined,
      10_000,
      "the save dialog",
    );
    await waitUntil(
      async () => (await focusedWindow(desktop)) === dialog,
      5_000,
      "the dialog focused",
    );
    // The overlay stays up under the dialog although it lost the focus.
    await new Promise((done) => setTimeout(done, 1000));
    expect(await shownOverlay(desktop)).toBe(overlay);
    expect(await pageHas(page, ".shell.visible")).toBe(true);

    const chosen = join(desktop.home, "boards", "mine.json");
    await run(desktop, "mkdir", ["-p", join(desktop.home, "boards")]);
    await pressKeys(desktop, "ctrl+a");
    await run(desktop, "xdotool", ["type", "--delay", "20", chosen]);
    await pressKeys(desktop, "Return");

    await waitUntil(
      () => stored(desktop, "settings.json", "settings")?.dataFilePath === chosen,
      10_000,
      "the data file stored in the settings",
    );
    // A file that was not there yet is created with the board on screen.
    const document = await waitFor(
      () => {
        try {
          return JSON.parse(readFileSync(chosen, "utf8")) as { sections: { name: string }[] };
        } catch {
          return undefined;
        }
      },
      10_000,
      "the data file written",
    );
    expect(document.sections.map((section) => section.name)).toEqual(["To do"]);
    await waitUntil(
      async () => (await focusedWindow(desktop)) === overlay,
      5_000,
      "the overlay focused again",
    );
    expect(
      await page.execute<string>("return document.querySelector('.settings-panel').textContent"),
    ).toContain(chosen);
  });
});
