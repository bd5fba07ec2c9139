import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { SettingsStore } from "../../../ui/model/settings";
import { CustomFonts, fontPlatformOf, type FontPlatform } from "../../../ui/settings/customFonts";
import { FontSection, previewSample } from "../../../ui/settings/FontSection";
import { commands, hostWithStores, memoryStorage } from "../model/support";

afterEach(cleanup);

const warning = "Font not currently installed — using fallback";

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => ((resolve = yes), (reject = no)));
  return { promise, resolve, reject };
}

/** The section inside a host whose installed fonts are `families` (or whose query fails). */
async function hosted(families: unknown, stored: Record<string, unknown> = {}) {
  const host = hostWithStores({ "settings.json": { settings: stored } });
  host.handle("autostart|enable", () => null);
  host.handle("font|families", () => {
    if (families instanceof Error) throw families.message;
    return families;
  });
  host.handle("font|has_family", (args) => args.family === "Present Sans");
  const settings = new SettingsStore(host);
  await settings.init();
  const fonts = new CustomFonts(fontPlatformOf(host));
  render(<FontSection settings={settings} fonts={fonts} />);
  const listCalls = () => commands(host).filter((c) => c === "font|families").length;
  return { host, settings, fonts, listCalls };
}

const shownNames = () =>
  [...document.querySelectorAll(".custom-font-name")].map((button) => button.textContent);

const choose = (label: string) => fireEvent.click(screen.getByRole("button", { name: label }));

describe("choosing a face", () => {
  it("stores the choice, and shows the custom section only while Custom is chosen", async () => {
    const { settings } = await hosted(["Arial"]);
    choose("Mono");
    expect(settings.value.fontFamily).toBe("mono");
    expect(screen.queryByPlaceholderText("Search fonts...")).toBeNull();
    choose("Custom");
    expect(settings.value.fontFamily).toBe("custom");
    expect(screen.getByPlaceholderText("Search fonts...")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Custom" }).getAttribute("aria-pressed")).toBe(
      "true",
    );
  });

  it("Custom chosen a second time keeps the list it has", async () => {
    const { listCalls } = await hosted(["Arial", "Verdana"]);
    choose("Custom");
    await screen.findByText("Arial");
    choose("Default");
    choose("Custom");
    await screen.findByText("Arial");
    expect(listCalls()).toBe(1);
  });

  it("Custom chosen again after an empty list asks again", async () => {
    const { host, listCalls } = await hosted(new Error("no fonts here"));
    choose("Custom");
    await screen.findByText("No fonts found");
    host.handle("font|families", () => ["Arial"]);
    choose("Default");
    choose("Custom");
    await screen.findByText("Arial");
    expect(listCalls()).toBe(2);
  });
});

describe("the installed list", () => {
  it("shows each family once, sorted for the reader's language", async () => {
    await hosted(["b", "Zed", "Ärger", "a", "b", 7, "Arial"]);
    choose("Custom");
    await screen.findByText("Arial");
    expect(shownNames()).toEqual(["a", "Ärger", "Arial", "b", "Zed"]);
  });

  it.each([
    { search: "", shown: ["Arial", "Arial Black", "DejaVu Sans", "Verdana"], note: null },
    { search: "aRi", shown: ["Arial", "Arial Black"], note: null },
    { search: "SANS", shown: ["DejaVu Sans"], note: null },
    { search: "zz", shown: [], note: 'No fonts match "zz"' },
  ])("searching $search shows $shown", async ({ search, shown, note }) => {
    await hosted(["Verdana", "Arial", "DejaVu Sans", "Arial Black"]);
    choose("Custom");
    await screen.findByText("Verdana");
    fireEvent.input(screen.getByPlaceholderText("Search fonts..."), { target: { value: search } });
    expect(shownNames()).toEqual(shown);
    if (note) expect(screen.getByText(note)).toBeTruthy();
    else expect(screen.queryByText(/No fonts match/)).toBeNull();
  });

  it("Escape in the search first empties it, and only then reaches the page", async () => {
    await hosted(["Verdana", "Arial"]);
    choose("Custom");
    await screen.findByText("Verdana");
    const input = screen.getByPlaceholderText<HTMLInputElement>("Search fonts...");
    fireEvent.input(input, { target: { value: "ver" } });
    const reachedDocument = vi.fn();
    document.addEventListener("keydown", reachedDocument);
    fireEvent.keyDown(input, { key: "Escape" });
    expect(reachedDocument).not.toHaveBeenCalled();
    expect(input.value).toBe("");
    expect(shownNames()).toEqual(["Arial", "Verdana"]);
    fireEvent.keyDown(input, { key: "Escape" });
    document.removeEventListener("keydown", reachedDocument);
    expect(reachedDocument).toHaveBeenCalledOnce();
  });

  it("says it is loading, with the refresh button off, until the list arrives", async () => {
    const { host } = await hosted([]);
    const answer = deferred<string[]>();
    host.handle("font|families", () => answer.promise);
    choose("Custom");
    await screen.findByText("Loading fonts...");
    const refresh = screen.getByRole<HTMLButtonElement>("button", { name: "Refresh font list" });
    expect(refresh.disabled).toBe(true);
    expect(refresh.classList.contains("loading")).toBe(true);
    answer.resolve(["Arial"]);
    await screen.findByText("Arial");
    expect(refresh.disabled).toBe(false);
    expect(refresh.classList.contains("loading")).toBe(false);
  });

  it("a failed list reads No fonts found, and refresh asks again", async () => {
    const { host, listCalls } = await hosted(new Error("fontconfig is gone"));
    choose("Custom");
    await screen.findByText("No fonts found");
    host.handle("font|families", () => ["Arial"]);
    fireEvent.click(screen.getByRole("button", { name: "Refresh font list" }));
    await screen.findByText("Arial");
    expect(listCalls()).toBe(2);
  });

  it("a picked name is stored, marked and drawn without asking whether it exists", async () => {
    const { settings, host } = await hosted(["Missing Mono", "Arial"]);
    choose("Custom");
    fireEvent.click(await screen.findByText("Missing Mono"));
    expect(settings.value).toMatchObject({ fontFamily: "custom", customFontName: "Missing Mono" });
    await waitFor(() =>
      expect(screen.getByText("Missing Mono").getAttribute("aria-pressed")).toBe("true"),
    );
    expect(screen.getByText(previewSample).style.fontFamily).toContain("Missing Mono");
    expect(screen.queryByText(warning)).toBeNull();
    expect(commands(host)).not.toContain("font|has_family");
  });

  it("opening with Custom already chosen lists the fonts and checks the stored name", async () => {
    const { listCalls } = await hosted(["Arial"], {
      fontFamily: "custom",
      customFontName: "Gone Grotesk",
    });
    await screen.findByText("Arial");
    await screen.findByText(warning);
    expect(listCalls()).toBe(1);
  });
});

describe("without a host", () => {
  function plain(isAvailable: FontPlatform["isAvailable"]) {
    const storage = memoryStorage();
    const settings = new SettingsStore(createHostBridge(undefined), storage);
    const fonts = new CustomFonts({ isAvailable });
    render(<FontSection settings={settings} fonts={fonts} />);
    choose("Custom");
    const field = screen.getByPlaceholderText<HTMLInputElement>("Type a font name (e.g. Arial)");
    return { storage, settings, field };
  }

  it("writes every keystroke, and the warning follows the name typed so far", async () => {
    const { storage, field } = plain(async (family) => family === "Aria" || family === "Arial");
    for (const [typed, warned] of [
      ["A", true],
      ["Ar", true],
      ["Aria", false],
      ["Ariall", true],
      ["Arial", false],
    ] as const) {
      fireEvent.input(field, { target: { value: typed } });
      expect(JSON.parse(storage.getItem("kestro-settings")!)).toMatchObject({
        fontFamily: "custom",
        customFontName: typed,
      });
      await waitFor(() => expect(screen.queryByText(warning) !== null).toBe(warned));
    }
    fireEvent.input(field, { target: { value: "" } });
    expect(screen.queryByText(previewSample)).toBeNull();
    expect(screen.queryByText(warning)).toBeNull();
  });

  it("an answer for an older name never overrides the newest one", async () => {
    const answers = new Map<string, ReturnType<typeof deferred<boolean>>>();
    const { field } = plain((family) => {
      const answer = deferred<boolean>();
      answers.set(family, answer);
      return answer.promise;
    });
    fireEvent.input(field, { target: { value: "Ari" } });
    fireEvent.input(field, { target: { value: "Arial" } });
    answers.get("Arial")!.resolve(true);
    answers.get("Ari")!.resolve(false);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(screen.queryByText(warning)).toBeNull();
  });

  it("a check that cannot measure shows no warning", async () => {
    const { field } = plain(() => Promise.reject(new Error("no canvas")));
    fireEvent.input(field, { target: { value: "Anything" } });
    await screen.findByText(previewSample);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(screen.queryByText(warning)).toBeNull();
  });
});
