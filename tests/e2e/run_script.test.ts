// The README's `make run` without a display: it starts its own virtual display, shows the board and
// saves a screenshot, and at Ctrl+C ends what it started and nothing else.
import { type ChildProcess, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { programPath, scratchHome, waitFor, waitUntil } from "./support/desktop";
import { ended } from "./support/procs";

// Stands in for Xvfb on the PATH: starts the real one, then another one as another user's would be,
// newer than ours, so "the newest Xvfb on the machine" is no longer ours.
const wrapper = `#!/bin/bash
/usr/bin/Xvfb "$@" &
own=$!
echo $own > "$SCRATCH/own.pid"
/usr/bin/Xvfb -displayfd 4 -screen 0 320x200x24 -nolisten tcp 4>"$SCRATCH/other.display" 2>/dev/null &
echo $! > "$SCRATCH/other.pid"
trap 'kill $own; wait $own' TERM INT
wait $own
`;

const pidIn = (file: string) =>
  existsSync(file) && readFileSync(file, "utf8").trim()
    ? Number(readFileSync(file, "utf8"))
    : undefined;

describe("make run without a display", () => {
  const { home, dirs } = scratchHome("kestro-run-");
  const other = join(home, "other.pid");
  const started: { script?: ChildProcess } = {};
  afterAll(() => {
    started.script?.kill("SIGKILL");
    for (const file of ["own.pid", "other.pid"]) {
      const pid = pidIn(join(home, file));
      if (pid && !ended(pid)) process.kill(pid, "SIGKILL");
    }
  });

  it("shows the board on its own display and at Ctrl+C ends only its own Xvfb", async () => {
    const bin = join(home, "bin");
    mkdirSync(bin);
    writeFileSync(join(bin, "Xvfb"), wrapper);
    chmodSync(join(bin, "Xvfb"), 0o755);

    const script = spawn("bash", [resolve("scripts/run.sh"), programPath("kestro")], {
      env: {
        ...process.env,
        ...dirs,
        HOME: home,
        SCRATCH: home,
        PATH: `${bin}:${process.env.PATH}`,
        DISPLAY: "",
        WAYLAND_DISPLAY: "",
        DBUS_SESSION_BUS_ADDRESS: "",
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    started.script = script;
    let said = "";
    script.stdout.on("data", (chunk: Buffer) => (said += chunk.toString()));
    script.stderr.on("data", (chunk: Buffer) => (said += chunk.toString()));

    await waitUntil(
      () => said.includes("Press Ctrl+C to quit."),
      60_000,
      "the screenshot",
      async () => said,
    );
    const screenshot = /Screenshot of the overlay: (.*)/.exec(said)![1];
    expect(existsSync(screenshot)).toBe(true);
    const own = await waitFor(() => pidIn(join(home, "own.pid")), 5_000, "our Xvfb");
    const theirs = await waitFor(() => pidIn(other), 5_000, "the other Xvfb");

    script.kill("SIGINT");
    await waitUntil(
      () => script.exitCode !== null || script.signalCode !== null,
      20_000,
      "run.sh to end after Ctrl+C",
    );
    await waitUntil(() => ended(own), 10_000, "our Xvfb to end");
    expect(ended(theirs)).toBe(false);
  });
});
