import { describe, expect, it } from "vitest";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import type { UpdateHandle } from "../../../ui/bridge/updater";
import { updateButton, UpdateSection, type UpdateState } from "../../../ui/model/updateSection";
import { createFakeHost } from "../../support/fakeHost";

const handle: UpdateHandle = {
  rid: 3,
  version: "0.31.0",
  currentVersion: "0.30.0",
  date: null,
  body: null,
  rawJson: {},
};

function sectionWith(check: () => unknown, install: () => unknown = () => null) {
  const host = createFakeHost();
  host.handle("log|log", () => null);
  host.handle("app|version", () => "0.30.0");
  host.handle("updater|check", check);
  host.handle("updater|download_and_install", install);
  const section = new UpdateSection(host);
  const states: UpdateState[] = [];
  section.state.subscribe((state) => states.push(state));
  const records = () =>
    host.calls
      .filter((call) => call.command === "log|log")
      .map((call) => `${call.args.level} ${call.args.message}`);
  return { host, section, states, records };
}

describe("the settings panel's update section", () => {
  it("labels and enables its button by state", () => {
    expect(
      Object.fromEntries(
        Object.entries(updateButton).map(([state, b]) => [state, `${b.label}|${b.enabled}`]),
      ),
    ).toEqual({
      idle: "Check for updates|true",
      checking: "Checking...|false",
      downloading: "Downloading...|false",
      restart: "Restart to update|false",
      "up-to-date": "Up to date|true",
      error: "Check for updates|true",
    });
  });

  it.each([
    {
      case: "an update that installs",
      check: () => handle,
      install: () => null,
      states: ["idle", "checking", "downloading", "restart"],
      error: "",
      records: ["3 Update found: v0.31.0, downloading..."],
    },
    {
      case: "no update",
      check: () => null,
      install: () => null,
      states: ["idle", "checking", "up-to-date"],
      error: "",
      records: ["3 Update check: already on latest version"],
    },
    {
      case: "a failed check",
      check: () => {
        throw "offline";
      },
      install: () => null,
      states: ["idle", "checking", "error"],
      error: "offline",
      records: ["5 Update check failed: offline"],
    },
    {
      case: "a failed install",
      check: () => handle,
      install: () => {
        throw "the update's signature is not valid";
      },
      states: ["idle", "checking", "downloading", "error"],
      error: "the update's signature is not valid",
      records: [
        "3 Update found: v0.31.0, downloading...",
        "5 Update check failed: the update's signature is not valid",
      ],
    },
  ] as {
    case: string;
    check: () => unknown;
    install: () => unknown;
    states: UpdateState[];
    error: string;
    records: string[];
  }[])("with $case goes $states", async ({ check, install, states, error, records }) => {
    const made = sectionWith(check, install);
    await made.section.checkAndInstall();
    expect(made.states).toEqual(states);
    expect(made.section.errorText.value).toBe(error);
    expect(made.records()).toEqual(records);
  });

  it("checks again from up-to-date and error, never while disabled", async () => {
    let answer: unknown = null;
    const made = sectionWith(() => {
      if (answer instanceof Error) throw answer.message;
      return answer;
    });
    await made.section.checkAndInstall();
    answer = new Error("offline");
    await made.section.checkAndInstall();
    expect(made.section.errorText.value).toBe("offline");
    answer = handle;
    await made.section.checkAndInstall();
    expect(made.section.errorText.value).toBe("");
    await made.section.checkAndInstall();
    expect(made.states).toEqual([
      "idle",
      "checking",
      "up-to-date",
      "checking",
      "error",
      "checking",
      "downloading",
      "restart",
    ]);
  });

  it("shows v followed by the version once the host gave it, vdev before and without a host", async () => {
    const { section } = sectionWith(() => null);
    expect(section.versionLine).toBe("vdev");
    await section.loadVersion();
    expect(section.versionLine).toBe("v0.30.0");
    const alone = new UpdateSection(createHostBridge(undefined));
    await alone.loadVersion();
    await alone.checkAndInstall();
    expect(alone.offered).toBe(false);
    expect(alone.versionLine).toBe("vdev");
    expect(alone.state.value).toBe("idle");
  });
});
