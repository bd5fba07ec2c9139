import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { UpdateNotices } from "../../../ui/model/updateNotices";
import { UpdateToast } from "../../../ui/views/UpdateToast";
import { createFakeHost } from "../../support/fakeHost";

afterEach(cleanup);

/** Each notice as "class: text". */
const shownNotices = (container: Element) =>
  [...container.querySelectorAll(".update-toast")].map(
    (notice) => `${notice.className}: ${notice.textContent}`,
  );

async function offered() {
  const host = createFakeHost();
  host.handle("log|log", () => null);
  host.handle("updater|check", () => ({ rid: 1, version: "0.31.0", currentVersion: "0.30.0" }));
  let finish!: (error?: string) => void;
  host.handle(
    "updater|download_and_install",
    () => new Promise<void>((done, fail) => (finish = (error) => (error ? fail(error) : done()))),
  );
  const updates = new UpdateNotices(host);
  const view = render(<UpdateToast updates={updates} />);
  await act(() => updates.checkForUpdateQuietly());
  return { host, updates, container: view.container, finish: (error?: string) => finish(error) };
}

describe("the update notices", () => {
  it("shows the offer, then the download with its progress, then the ready notice", async () => {
    const { host, container, finish } = await offered();
    expect(shownNotices(container)).toEqual([
      "update-toast: Update available (v0.31.0)Install nowLater",
    ]);

    fireEvent.click(screen.getByText("Install now"));
    await act(async () => {});
    expect(shownNotices(container)).toEqual(["update-toast downloading: Downloading update..."]);
    const fill = container.querySelector<HTMLElement>(".update-progress-fill")!;
    expect(container.querySelector(".update-progress")!.classList.contains("unknown")).toBe(true);
    act(() => host.emit("update-progress", { received: 25, total: 100 }));
    expect(fill.style.width).toBe("25%");

    act(() => finish());
    await vi.waitFor(() =>
      expect(shownNotices(container)).toEqual(["update-toast: v0.31.0 readyRestart now"]),
    );
    fireEvent.click(screen.getByText("Restart now"));
    expect(host.calls.at(-1)?.command).toBe("cmd_restart");
  });

  it("Later hides the offer", async () => {
    const { container } = await offered();
    fireEvent.click(screen.getByText("Later"));
    expect(shownNotices(container)).toEqual([]);
  });

  it("a failed install shows the fixed failure text, not the error", async () => {
    const { container, finish } = await offered();
    fireEvent.click(screen.getByText("Install now"));
    act(() => finish("the update's signature is not valid"));
    await vi.waitFor(() =>
      expect(shownNotices(container)).toEqual([
        "update-toast error: Update failed. Download manually at kestro.app",
      ]),
    );
  });
});
