import { describe, expect, it } from "vitest";
import { frameLocation, LogLevel, writeLog } from "../../../ui/bridge/log";
import { createFakeHost } from "../../support/fakeHost";

describe("the page's log records", () => {
  it.each([
    [
      "WebKit",
      "writeLog@http://kestro.localhost/assets/index.js:1:200\ncheck@http://kestro.localhost/assets/index.js:4:17\n",
      "http://kestro.localhost/assets/index.js:4:17",
    ],
    [
      "V8",
      "Error\n    at writeLog (http://localhost/ui/bridge/log.ts:20:20)\n    at check (http://localhost/ui/model/update.ts:31:9)",
      "http://localhost/ui/model/update.ts:31:9",
    ],
    ["a frame without a name", "writeLog@app.js:1:2\napp.js:7:3", "app.js:7:3"],
    ["too short a stack", "writeLog@app.js:1:2", ""],
    ["no stack", "", ""],
  ])("takes the caller's location from a %s stack", (_engine, stack, location) => {
    expect(frameLocation(stack, 1)).toBe(location);
  });

  it("sends the level number, the message and this test's own location", async () => {
    const host = createFakeHost();
    host.handle("log|log", () => null);
    await writeLog(host, LogLevel.error, "Update check failed: offline");
    expect(host.calls).toHaveLength(1);
    const { args } = host.calls[0]!;
    expect(args).toMatchObject({ level: 5, message: "Update check failed: offline" });
    expect(args.location).toMatch(/log\.test\.ts:\d+:\d+$/);
  });
});
