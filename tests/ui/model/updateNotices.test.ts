import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { unreachableUpdateServer } from "../../../ui/bridge/protocol";
import type { UpdateHandle } from "../../../ui/bridge/updater";
import { productSiteHost, UpdateNotices } from "../../../ui/model/updateNotices";
import { createFakeHost, type FakeHost } from "../../support/fakeHost";

const handle = (version: string, rid = 1): UpdateHandle => ({
  rid,
  version,
  currentVersion: "0.30.0",
  date: null,
  body: null,
  rawJson: {},
});

/** The log records written so far, as "level message". */
const records = (host: FakeHost) =>
  host.calls
    .filter((call) => call.command === "log|log")
    .map((call) => `${call.args.level} ${call.args.message}`);

/** The notices' visible state in one line. */
const shown = (updates: UpdateNotices) => ({
  available: updates.available.value && !updates.downloading.value,
  downloading: updates.downloading.value,
  ready: updates.ready.value,
  failed: updates.failureText.value !== "",
  version: updates.versionText.value,
});

let host: FakeHost;
let updates: UpdateNotices;

beforeEach(() => {
  vi.useFakeTimers();
  host = createFakeHost();
  host.handle("log|log", () => null);
  updates = new UpdateNotices(host);
});
afterEach(() => {
  updates.dispose();
  vi.useRealTimers();
});

describe("the quiet update check", () => {
  it.each([
    {
      case: "an update",
      answer: () => handle("0.31.0"),
      record: "3 Update available: v0.31.0",
      available: true,
    },
    {
      case: "nothing",
      answer: () => null,
      record: "3 Update check: already on latest version",
      available: false,
    },
    {
      case: "a failure",
      answer: () => {
        throw "the update manifest has no entry for the target linux-x86_64";
      },
      record: "5 Update check failed: the update manifest has no entry for the target linux-x86_64",
      available: false,
    },
    {
      case: "no connection",
      answer: () => {
        throw unreachableUpdateServer;
      },
      record: `3 Update check failed: ${unreachableUpdateServer}`,
      available: false,
    },
  ])("on $case logs it and shows the offer: $available", async ({ answer, record, available }) => {
    host.handle("updater|check", answer);
    await expect(updates.checkForUpdateQuietly()).resolves.toBeUndefined();
    expect(records(host)).toEqual([record]);
    expect(shown(updates)).toMatchObject({ available, downloading: false, failed: false });
  });

  it("after Later a new check shows the offer again; a check that finds nothing keeps it", async () => {
    host.handle("updater|check", () => handle("0.31.0"));
    await updates.checkForUpdateQuietly();
    updates.later();
    expect(shown(updates).available).toBe(false);
    expect(updates.pendingUpdate.value?.version).toBe("0.31.0");
    host.handle("updater|check", () => handle("0.32.0", 2));
    await updates.checkForUpdateQuietly();
    expect(shown(updates)).toMatchObject({ available: true, version: "0.32.0" });
    host.handle("updater|check", () => null);
    await updates.checkForUpdateQuietly();
    expect(shown(updates)).toMatchObject({ available: true, version: "0.32.0" });
    expect(updates.pendingUpdate.value?.rid).toBe(2);
  });
});

describe("installing the pending update", () => {
  it("does nothing without a pending update", async () => {
    await updates.installPendingUpdate();
    expect(host.calls).toEqual([]);
  });

  it("goes from available through downloading, with progress, to ready", async () => {
    host.handle("updater|check", () => handle("0.31.0", 4));
    await updates.checkForUpdateQuietly();
    let finish!: () => void;
    host.handle("updater|download_and_install", (args) => {
      expect(args).toEqual({ rid: 4 });
      return new Promise<void>((done) => (finish = done));
    });
    const installing = updates.installPendingUpdate();
    expect(shown(updates)).toMatchObject({ available: false, downloading: true });
    await vi.waitFor(() => expect(finish).toBeDefined());
    host.emit("update-progress", { received: 50, total: 200 });
    expect(updates.progress.value).toEqual({ received: 50, total: 200 });
    finish();
    await installing;
    expect(shown(updates)).toMatchObject({ downloading: false, ready: true, failed: false });
    // The progress of a finished download no longer reaches the notices.
    host.emit("update-progress", { received: 1, total: 2 });
    expect(updates.progress.value).toEqual({ received: 50, total: 200 });
  });

  it.each([
    ["an error text", "the update's signature is not valid", "the update's signature is not valid"],
    ["an empty error", "", "Update failed"],
  ])("on %s shows the failure notice for 8000 ms and logs it", async (_case, error, text) => {
    host.handle("updater|check", () => handle("0.31.0"));
    await updates.checkForUpdateQuietly();
    host.handle("updater|download_and_install", () => {
      throw error;
    });
    await updates.installPendingUpdate();
    expect(updates.failureText.value).toBe(text);
    expect(shown(updates)).toMatchObject({ downloading: false, ready: false, failed: true });
    expect(records(host)).toContain(`5 Update install failed: ${error}`);
    vi.advanceTimersByTime(7999);
    expect(shown(updates).failed).toBe(true);
    vi.advanceTimersByTime(1);
    expect(shown(updates).failed).toBe(false);
  });

  it("two failures 3 s apart: the notice goes 8000 ms after the first", async () => {
    host.handle("updater|check", () => handle("0.31.0"));
    await updates.checkForUpdateQuietly();
    host.handle("updater|download_and_install", () => {
      throw "offline";
    });
    await updates.installPendingUpdate();
    vi.advanceTimersByTime(3000);
    await updates.installPendingUpdate();
    vi.advanceTimersByTime(4999);
    expect(shown(updates).failed).toBe(true);
    vi.advanceTimersByTime(1);
    expect(shown(updates).failed).toBe(false);
    // The second failure's own timer runs out later and clears a text that is already empty.
    vi.advanceTimersByTime(3000);
    expect(shown(updates).failed).toBe(false);
  });

  it("Restart now asks the host to restart", () => {
    updates.restartNow();
    expect(host.calls.map((call) => call.command)).toEqual(["cmd_restart"]);
  });
});

it("names the same web site as the host's configuration", () => {
  const config = readFileSync("src/lib/config.hpp", "utf8");
  expect(config).toContain(`kProductSiteHost = "${productSiteHost}"`);
});
