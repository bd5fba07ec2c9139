import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Settings } from "../../../ui/model/settings";
import { Onboarding } from "../../../ui/settings/Onboarding";
import type { FakeHost } from "../../support/fakeHost";
import { fakeHostWith, makeStores } from "../views/fixtures";

afterEach(cleanup);

const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
const pressed = (name: string | RegExp) =>
  screen.getByRole("button", { name }).getAttribute("aria-pressed") === "true";

async function start(
  settings: Partial<Settings> = {},
  host: FakeHost = fakeHostWith({ settings }),
) {
  host.handle("cmd_get_monitors", () => []);
  host.handle("cmd_set_preferred_monitor", () => null);
  const stores = makeStores(host);
  await stores.settings.init();
  const steps: string[] = [];
  // What the welcome would name: the stored shortcut when the onboarding says it is done.
  const onCompleted = vi.fn(() => void steps.push(`completed ${stores.settings.value.shortcut}`));
  const onClose = vi.fn();
  render(
    <Onboarding
      onCompleted={onCompleted}
      onClose={onClose}
      bridge={host}
      settings={stores.settings}
      board={stores.board}
    />,
  );
  return { host, steps, onCompleted, onClose, ...stores };
}

function record(...presses: Partial<KeyboardEvent>[]) {
  fireEvent.click(document.querySelector(".shortcut-badge")!);
  for (const press of presses) fireEvent.keyDown(document.activeElement!, press);
}

describe("Onboarding step 1", () => {
  it("Next waits for a template; Freeform and Personal give a freeform board without positions", async () => {
    const { board, settings } = await start();
    const next = screen.getByRole<HTMLButtonElement>("button", { name: "Next" });
    expect(next.disabled).toBe(true);
    click(/Blank Board/);
    expect(next.disabled).toBe(false);
    click(/Personal/);
    click(/Freeform/);
    click("Next");
    click("Finish");
    await settle();
    expect(settings.value.mode).toBe("freeform");
    expect(board.columns.map((column) => column.title)).toEqual(["Tasks", "In Progress", "Done"]);
    expect(board.cards).toHaveLength(3);
    expect(board.cards.every((card) => card.freeformX === undefined)).toBe(true);
  });

  it("a template tile previews its first three cards in their colours and tags its columns", async () => {
    await start();
    const tile = screen.getByRole("button", { name: /Software Dev/ });
    const notes = [...tile.querySelectorAll<HTMLElement>(".template-note")];
    expect(notes.map((note) => note.textContent)).toEqual([
      "Set up CI pipeline",
      "Design login page",
      "Fix navbar overflow",
    ]);
    expect(notes[0].style.background).toBe("#dbeafe");
    expect([...tile.querySelectorAll(".template-tag")].map((tag) => tag.textContent)).toEqual([
      "Backlog",
      "In Progress",
      "Review",
      "Done",
    ]);
    const blank = screen.getByRole("button", { name: /Blank Board/ });
    expect(blank.querySelector(".template-note")).toBeNull();
    expect(blank.querySelector(".template-empty")).not.toBeNull();
  });
});

describe("Onboarding Finish", () => {
  it.each([
    { case: "unchanged", keys: [], answer: "accept", sent: [], named: "CommandOrControl+Shift+K" },
    {
      case: "accepted",
      keys: [{ key: "d", ctrlKey: true, altKey: true }],
      answer: "accept",
      sent: ["CommandOrControl+Alt+D"],
      named: "CommandOrControl+Alt+D",
    },
    {
      case: "refused",
      keys: [{ key: "d", ctrlKey: true, altKey: true }],
      answer: "refuse",
      sent: ["CommandOrControl+Alt+D"],
      named: "CommandOrControl+Shift+K",
    },
  ])("with the shortcut $case the completion names $named", async (c) => {
    const { host, steps, onCompleted } = await start();
    const writesAtStart = host.calls.length;
    let answer: (() => void) | undefined;
    host.handle(
      "change_shortcut",
      () =>
        new Promise<void>((resolve, reject) => {
          answer = () => (c.answer === "accept" ? resolve() : reject("taken"));
        }),
    );
    click(/Software Dev/);
    click("Next");
    record(...c.keys);
    // Nothing reaches the host or the store before Finish, but for letting go of the shortcut
    // while one is recorded.
    expect(
      host.calls
        .slice(writesAtStart)
        .map((call) => call.command)
        .filter((command) => command !== "cmd_suspend_shortcut"),
    ).toEqual(["cmd_get_monitors"]);
    click("Finish");
    await settle();
    const sent = host.calls.filter((call) => call.command === "change_shortcut");
    expect(sent.map((call) => call.args.newShortcut)).toEqual(c.sent);
    if (c.sent.length > 0) {
      // The completion waits for the host's answer on the shortcut.
      expect(onCompleted).not.toHaveBeenCalled();
      answer!();
      await settle();
    }
    expect(steps).toEqual([`completed ${c.named}`]);
  });

  it("applies the template, then font, size and mode, then the shortcut, then the monitor", async () => {
    const host = fakeHostWith();
    host.handle("change_shortcut", () => null);
    const { settings, steps, board } = await start({}, host);
    host.handle("cmd_get_monitors", () => [
      { name: "A", width: 1920, height: 1080 },
      { name: "B", width: 2560, height: 1440 },
    ]);
    const order: string[] = [];
    const spy = (name: keyof typeof settings) => {
      const real = (settings[name] as (...args: unknown[]) => Promise<void>).bind(settings);
      vi.spyOn(settings, name as "setMode").mockImplementation((...args: unknown[]) => {
        order.push(`${String(name)} ${args[0]}`);
        return real(...args);
      });
    };
    (
      [
        "setFontFamily",
        "setDefaultFontSize",
        "setMode",
        "updateShortcut",
        "setMonitorName",
      ] as const
    ).forEach(spy);
    vi.spyOn(board, "applyTemplate").mockImplementation(() => void order.push("applyTemplate"));
    click(/^Freeform/);
    click(/Project Management/);
    click("Next");
    await settle();
    click("Handwritten");
    click("Small");
    click(/2560x1440/);
    record({ key: "F9" });
    click("Finish");
    await settle();
    expect(order).toEqual([
      "applyTemplate",
      "setFontFamily handwritten",
      "setDefaultFontSize small",
      "setMode freeform",
      "updateShortcut F9",
      "setMonitorName B",
    ]);
    expect(steps).toEqual(["completed F9"]);
  });
});

describe("Onboarding step 2", () => {
  it("reads the monitors each time it shows; Display only with more than one; Back keeps choices", async () => {
    const { host } = await start();
    const monitors = [
      [{ name: "A", width: 1920, height: 1080 }],
      [
        { name: "A", width: 1920, height: 1080 },
        { name: "B", width: 2560, height: 1440 },
      ],
    ];
    let reads = 0;
    host.handle("cmd_get_monitors", () => monitors[reads++]);
    click(/Personal/);
    click("Next");
    await settle();
    expect(screen.queryByText("Display")).toBeNull();
    click("Mono");
    click("Back");
    expect(pressed(/Personal/)).toBe(true);
    click("Next");
    await settle();
    expect(reads).toBe(2);
    expect(pressed("Mono")).toBe(true);
    expect(screen.getByText("Display")).toBeTruthy();
    expect(pressed(/^Auto/)).toBe(true);
    expect(screen.getByRole("button", { name: /2560x1440/ }).textContent).toBe("B2560x1440");
  });

  it("with the stored typeface custom, no face is chosen, the preview uses Default, Finish keeps custom", async () => {
    const { settings } = await start({ fontFamily: "custom", customFontName: "Fira Sans" });
    click(/Blank Board/);
    click("Next");
    for (const face of ["Default", "Handwritten", "Mono", "Futuristic"]) {
      expect(pressed(face)).toBe(false);
    }
    const preview = document.querySelector<HTMLElement>(".preview-note")!;
    expect(preview.style.fontFamily).toContain("Segoe UI");
    expect(preview.style.fontSize).toBe("13px");
    click("Finish");
    await settle();
    expect(settings.value.fontFamily).toBe("custom");
  });
});
