import { afterEach, describe, expect, it } from "vitest";
import { type Desktop, readLog, waitFor, waitUntil } from "./support/desktop";
import { type ShortcutPortal, startShortcutPortal } from "./support/shortcut_portal";
import { startWaylandDesktop } from "./support/wayland";
import { endedAfterEachTest, openPageSession, type PageSession } from "./support/webdriver";
import { pressKeys, shownOverlay } from "./support/x11";

describe("the global shortcut through the desktop's GlobalShortcuts portal", () => {
  let desktop: Desktop;
  let page: PageSession;
  let portal: ShortcutPortal | undefined;

  const ended = endedAfterEachTest();
  afterEach(async () => {
    await portal?.stop();
    portal = undefined;
  });

  async function start(options = { globalShortcuts: true }) {
    desktop = ended.desktop(await startWaylandDesktop({ xwayland: true }));
    portal = await startShortcutPortal(desktop, options);
    page = ended.page(await openPageSession(desktop));
  }

  const binds = () => portal!.calls().filter((call) => call.call === "BindShortcuts");
  const openSessions = () => {
    const open = new Set<string>();
    for (const call of portal!.calls()) {
      if (call.call === "CreateSession") open.add(call.session);
      if (call.call === "Close" || call.call === "closed") open.delete(call.session);
    }
    return [...open];
  };
  const shown = async () => (await shownOverlay(desktop)) !== undefined;
  const explain = async () => JSON.stringify(portal!.calls()) + "\n" + readLog(desktop);

  async function activateUntil(visible: boolean, what: string) {
    await portal!.activate();
    await waitUntil(async () => (await shown()) === visible, 10_000, what, explain);
  }

  it("binds the shortcut with its preferred trigger, and each Activated toggles the overlay", async () => {
    await start();
    await waitUntil(() => binds().length > 0, 10_000, "a bind", explain);
    const bind = binds().at(-1)!;
    expect(bind.shortcuts).toEqual([
      [
        "toggle-overlay",
        { description: "Show or hide the board", preferred_trigger: "CTRL+SHIFT+k" },
      ],
    ]);
    expect(openSessions()).toEqual([bind.session]);
    expect(readLog(desktop)).toContain(
      "the global shortcut goes through the desktop's GlobalShortcuts portal",
    );
    expect(readLog(desktop)).not.toContain("only works in X11 windows");
    // Headless weston gives no window the focus, and a shown overlay without it comes to the
    // front at the next press; with "Dismiss on unfocus" on, the press hides it whatever the focus.
    expect(await page.invoke("cmd_set_auto_dismiss", { enabled: true })).toEqual({
      ok: true,
      value: null,
    });
    await activateUntil(true, "the overlay shown by Activated");
    await activateUntil(false, "the overlay hidden by a second Activated");
  });

  it.each([1, 2] as const)(
    "keeps the old shortcut when the desktop answers a bind with %i, and reports the error",
    async (response) => {
      await start();
      await waitUntil(() => binds().length > 0, 10_000, "a bind", explain);
      await portal!.refuseNextBind(response);
      const refused = await page.invoke("change_shortcut", {
        newShortcut: "CommandOrControl+Alt+J",
      });
      expect(refused.ok).toBe(false);
      expect(refused).toMatchObject({
        error: expect.stringContaining("CommandOrControl+Alt+J") as unknown,
      });
      // The refused bind, then the old shortcut bound again, in a session that stays open.
      const [wanted, kept] = binds().slice(-2);
      expect(wanted.shortcuts![0][1].preferred_trigger).toBe("CTRL+ALT+j");
      expect(kept.shortcuts![0][1].preferred_trigger).toBe("CTRL+SHIFT+k");
      expect(openSessions()).toEqual([kept.session]);
      await activateUntil(true, "the overlay shown by the kept shortcut");
    },
  );

  it("binds a changed shortcut afresh in a new session and closes the old one", async () => {
    await start();
    await waitUntil(() => binds().length > 0, 10_000, "a bind", explain);
    const old = binds().at(-1)!.session;
    expect(await page.invoke("change_shortcut", { newShortcut: "Super+F7" })).toEqual({
      ok: true,
      value: null,
    });
    const fresh = binds().at(-1)!;
    expect(fresh.shortcuts![0][1].preferred_trigger).toBe("LOGO+F7");
    expect(fresh.session).not.toBe(old);
    expect(openSessions()).toEqual([fresh.session]);
    await activateUntil(true, "the overlay shown through the new session");
    // The desktop bound the key asked for: the settings have nothing to add.
    expect(await page.invoke("cmd_get_shortcut_trigger")).toEqual({ ok: true, value: "" });
    await portal!.bindAs("Ctrl+Alt+Y");
    await page.invoke("change_shortcut", { newShortcut: "Alt+F8" });
    expect(await page.invoke("cmd_get_shortcut_trigger")).toEqual({
      ok: true,
      value: "Ctrl+Alt+Y",
    });
  });

  it("binds again when the desktop closes the session", async () => {
    await start();
    await waitUntil(() => binds().length > 0, 10_000, "a bind", explain);
    const before = binds().length;
    await portal!.closeSession();
    await waitUntil(() => binds().length > before, 10_000, "a bind after the close", explain);
    expect(binds().at(-1)!.shortcuts![0][1].preferred_trigger).toBe("CTRL+SHIFT+k");
    expect(openSessions()).toEqual([binds().at(-1)!.session]);
    await activateUntil(true, "the overlay shown through the new session");
  });

  it("binds again in a portal that went away and came back", async () => {
    await start();
    await waitUntil(() => binds().length > 0, 10_000, "a bind", explain);
    await portal!.stop();
    portal = await startShortcutPortal(desktop);
    await waitUntil(() => binds().length > 0, 10_000, "a bind in the new portal", explain);
    expect(binds()[0].shortcuts![0][1].preferred_trigger).toBe("CTRL+SHIFT+k");
    await activateUntil(true, "the overlay shown through the new portal");
  });

  it("uses the X key grab where the portal has no GlobalShortcuts", async () => {
    await start({ globalShortcuts: false });
    await waitUntil(
      () => readLog(desktop).includes("only works in X11 windows"),
      10_000,
      "the X grab's notice",
      explain,
    );
    expect(readLog(desktop)).toContain("the desktop has no GlobalShortcuts portal");
    expect(portal!.calls()).toEqual([]);
    // XWayland delivers the grabbed key while an X11 window has the focus; none has it here,
    // and the X server still reports the key to its grab.
    await pressKeys(desktop, "ctrl+shift+k");
    await waitFor(() => shownOverlay(desktop), 10_000, "the overlay shown by the X grab", explain);
  });
});
