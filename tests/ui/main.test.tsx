import { afterEach, expect, it, vi } from "vitest";
import { createFakeHost } from "../support/fakeHost";

// What happened at start, in order: subscriptions to host events and the first draw.
const started: string[] = [];

vi.mock("../../ui/views/OverlayRoot", () => ({
  OverlayRoot: () => {
    started.push("draw");
    return null;
  },
}));

afterEach(() => {
  delete window.__KESTRO_HOST__;
  document.body.innerHTML = "";
});

it("the page answers the host's flush request, subscribed before it draws anything", async () => {
  const host = createFakeHost();
  host.handle("app|flushed", () => null);
  window.__KESTRO_HOST__ = {
    invoke: (command, args) => host.invoke(command, args),
    listen: (event, handler) => {
      started.push(`listen ${event}`);
      return host.listen(event, handler);
    },
  };
  document.body.innerHTML = '<div id="app"></div>';
  vi.resetModules();
  await import("../../ui/main");

  expect(started).toEqual(["listen flush-save", "draw"]);
  host.emit("flush-save", null);
  await vi.waitFor(() => expect(host.calls.map((call) => call.command)).toContain("app|flushed"));
});
