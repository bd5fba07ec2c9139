// The updater against a loopback update host of the test's own: a throwaway certificate authority
// and server certificate, a manifest and a signed "new version" of the program. Each case runs a
// copy of the program in a folder of its own, which the update may replace.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer, type Server } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  type Desktop,
  programPath,
  readLog,
  startDesktop,
  waitFor,
  waitUntil,
} from "./support/desktop";
import { seedStores } from "./support/seed";
import { choose, trayOwner } from "./support/tray";
import { openPageSession, type PageSession } from "./support/webdriver";

interface Served {
  status: number;
  body: Buffer;
  location?: string;
}

let work: string;
let server: Server;
let origin: string;
let desktop: Desktop;
const served = new Map<string, Served>();
const newVersion = programPath("kestro-test-new-version");

const run = (command: string, args: string[]) =>
  execFileSync(command, args, { cwd: work, stdio: ["ignore", "pipe", "pipe"] });
/** A file's SHA-256, so that large files compare quickly and fail with a short message. */
const digest = (path: string) => createHash("sha256").update(readFileSync(path)).digest("hex");
const base64 = (path: string) => readFileSync(join(work, path)).toString("base64");

/**
 * Signs `file` in the work folder with key `key` ("one" or "other") as a release of `version` is
 * signed; the signature's Base64.
 */
function sign(file: string, key: string, version = "0.31.0"): string {
  const release = `kestro ${version} linux-x86_64`;
  const out = `${file}.${key}.${version}.minisig`;
  run("minisign", ["-S", "-s", `${key}.key`, "-t", release, "-x", out, "-m", file]);
  return base64(out);
}

function serveManifest(version: string, signature: string, url = `${origin}/new`) {
  const manifest = { version, platforms: { "linux-x86_64": { url, signature } } };
  served.set("/manifest.json", { status: 200, body: Buffer.from(JSON.stringify(manifest)) });
}

const logText = () => readLog(desktop);

/** The text of each update notice the page shows. */
async function notices(page: PageSession): Promise<string[]> {
  return page.execute<string[]>(
    "return [...document.querySelectorAll('.update-toast')].map((n) => n.textContent)",
  );
}

async function click(page: PageSession, label: string): Promise<void> {
  const clicked = await page.execute<boolean>(
    `const button = [...document.querySelectorAll('.update-btn')].find((b) => b.textContent === arguments[0]);
     if (button) button.click();
     return !!button;`,
    [label],
  );
  expect(clicked, `a button "${label}"`).toBe(true);
}

const waitForNotice = (page: PageSession, text: string) =>
  waitUntil(
    async () => (await notices(page)).includes(text),
    20_000,
    `the notice "${text}"`,
    async () => `notices: ${JSON.stringify(await notices(page))}\n${logText()}`,
  );

/** A copy of the program in a folder of its own, started under WebDriver with `seams`. */
async function startCopy(seams: Record<string, string>) {
  const folder = mkdtempSync(join(work, "program-"));
  const program = join(folder, "kestro-automation");
  copyFileSync(programPath("kestro-automation"), program);
  chmodSync(program, 0o755);
  const before = digest(program);
  Object.assign(desktop.env, seams);
  const page = await openPageSession(desktop, program);
  return { program, before, page };
}

const seams = (endpoint = `${origin}/manifest.json`, key = "one") => ({
  KESTRO_TEST_UPDATE_ENDPOINT: endpoint,
  KESTRO_TEST_UPDATE_CA: join(work, "ca.pem"),
  KESTRO_TEST_UPDATE_PUBKEY: base64(`${key}.pub`),
});

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "kestro-update-"));
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  run("openssl", [
    "req",
    "-x509",
    ...ec,
    "-keyout",
    "ca.key",
    "-out",
    "ca.pem",
    "-days",
    "2",
    "-subj",
    "/CN=Kestro test authority",
  ]);
  run("openssl", [
    "req",
    ...ec,
    "-keyout",
    "server.key",
    "-out",
    "server.csr",
    "-subj",
    "/CN=127.0.0.1",
  ]);
  writeFileSync(
    join(work, "server.ext"),
    "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n",
  );
  run("openssl", [
    "x509",
    "-req",
    "-in",
    "server.csr",
    "-CA",
    "ca.pem",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-out",
    "server.pem",
    "-days",
    "2",
    "-extfile",
    "server.ext",
  ]);
  for (const key of ["one", "other"]) {
    run("minisign", ["-G", "-W", "-p", `${key}.pub`, "-s", `${key}.key`]);
  }
  copyFileSync(newVersion, join(work, "new"));
  served.set("/new", { status: 200, body: readFileSync(join(work, "new")) });

  server = createServer(
    { key: readFileSync(join(work, "server.key")), cert: readFileSync(join(work, "server.pem")) },
    (request, response) => {
      const answer = served.get(request.url ?? "") ?? { status: 404, body: Buffer.from("") };
      const location = answer.location ? { location: answer.location } : {};
      response.writeHead(answer.status, { "content-length": answer.body.length, ...location });
      response.end(answer.body);
    },
  );
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  origin = `https://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  desktop = await startDesktop();
});

afterAll(async () => {
  await desktop?.stop();
  await new Promise((done) => server?.close(done));
  if (work) rmSync(work, { recursive: true, force: true });
});

describe("updating the program", () => {
  let page: PageSession | undefined;

  afterEach(async () => {
    await page?.close();
    page = undefined;
  });

  it("offers the update on the tray's check, installs it on disk and restarts into it", async () => {
    // At start the update host offers nothing newer.
    serveManifest("0.30.0", sign("new", "one", "0.30.0"));
    const copy = await startCopy(seams());
    page = copy.page;
    await waitUntil(
      () => logText().includes("Update check: already on latest version"),
      20_000,
      "the start-up check",
    );
    expect(await notices(page)).toEqual([]);

    serveManifest("0.31.0", sign("new", "one"));
    const owner = await waitFor(() => trayOwner(desktop), 15_000, "the tray");
    await choose(desktop, owner, "Check for Updates");
    await waitForNotice(page, "Update available (v0.31.0)Install nowLater");
    expect(digest(copy.program)).toBe(copy.before);

    await click(page, "Install now");
    await waitForNotice(page, "v0.31.0 readyRestart now");
    expect(digest(copy.program)).toBe(digest(newVersion));
    expect(logText()).toContain("Update available: v0.31.0");

    const marker = join(desktop.home, "new-version-ran");
    await click(page, "Restart now");
    // The file is created before its line is written: wait for the line.
    const ran = () => (existsSync(marker) ? readFileSync(marker, "utf8") : "");
    await waitUntil(() => ran().endsWith("\n"), 20_000, "the new version");
    expect(ran()).toBe("0.31.0\n");
  }, 240_000);

  it.each([
    {
      case: "a tampered file",
      prepare: () => {
        serveManifest("0.31.0", sign("new", "one"));
        const body = Buffer.from(readFileSync(join(work, "new")));
        body[body.length - 1] ^= 0x01;
        served.set("/new", { status: 200, body });
        return seams();
      },
      offered: true,
      record:
        "Update install failed: the update's signature is not valid: the signature does not match the file",
    },
    {
      case: "a file signed with another key",
      prepare: () => {
        serveManifest("0.31.0", sign("new", "other"));
        return seams();
      },
      offered: true,
      record:
        "Update install failed: the update's signature is not valid: the signature was made with another key",
    },
    {
      case: "an http endpoint",
      prepare: () => {
        serveManifest("0.31.0", sign("new", "one"));
        return seams(`${origin.replace("https:", "http:")}/manifest.json`);
      },
      offered: false,
      record:
        "Update check failed: the configured update endpoint must use a secure protocol (https)",
    },
    {
      case: "an older build offered as newer",
      prepare: () => {
        serveManifest("0.31.0", sign("new", "one", "0.29.0"));
        return seams();
      },
      offered: true,
      record:
        'Update install failed: the update\'s signature is for "kestro 0.29.0 linux-x86_64", not "kestro 0.31.0 linux-x86_64"',
    },
    {
      case: "a redirect to http",
      prepare: () => {
        const insecure = `${origin.replace("https:", "http:")}/manifest.json`;
        served.set("/moved.json", { status: 302, body: Buffer.from(""), location: insecure });
        return seams(`${origin}/moved.json`);
      },
      offered: false,
      record: "Update check failed: The update server sent an insecure address",
    },
    {
      case: "a manifest over 1 MiB",
      prepare: () => {
        const manifest = {
          version: "0.31.0",
          notes: "x".repeat(1 << 20),
          url: `${origin}/new`,
          signature: sign("new", "one"),
        };
        served.set("/manifest.json", { status: 200, body: Buffer.from(JSON.stringify(manifest)) });
        return seams();
      },
      offered: false,
      record: "Update check failed: the update manifest is larger than 1 MiB; refused",
    },
  ])(
    "refuses $case and leaves the program as it was",
    async ({ prepare, offered, record }) => {
      served.set("/new", { status: 200, body: readFileSync(join(work, "new")) });
      const copy = await startCopy(prepare());
      page = copy.page;
      if (offered) {
        await waitForNotice(page, "Update available (v0.31.0)Install nowLater");
        await click(page, "Install now");
        await waitForNotice(page, "Update failed. Download manually at kestro.app");
      }
      await waitUntil(
        () => logText().includes(record),
        20_000,
        `the record "${record}"`,
        async () => logText(),
      );
      if (!offered) expect(await notices(page)).toEqual([]);
      expect(digest(copy.program)).toBe(copy.before);
    },
    180_000,
  );

  it("installs from the settings panel's Updates tab and then offers only a restart", async () => {
    serveManifest("0.31.0", sign("new", "one"));
    seedStores(desktop, { showOnLaunch: true });
    const copy = await startCopy(seams());
    page = copy.page;
    const section = () =>
      page!.execute<string>("return document.querySelector('.update-section')?.textContent ?? ''");
    // The panel is opened again until it stays: the show at start-up may close one opened early.
    const openUpdatesTab = () =>
      page!.execute<boolean>(
        `if (!document.querySelector('.settings-panel')) {
           document.querySelector('[aria-label=Settings]')?.click();
           return false;
         }
         [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === 'Updates')?.click();
         return document.querySelector('.update-section')?.textContent.startsWith('v0.30.0') ?? false;`,
      );
    await waitUntil(
      () => openUpdatesTab(),
      20_000,
      "the version line in the Updates tab",
      async () => `section: ${await section()}`,
    );
    await page.execute("document.querySelector('.update-check').click()");
    await waitUntil(
      async () => (await section()) === "v0.30.0Restart to update",
      30_000,
      "the section's restart state",
      async () => `section: ${await section()}\n${logText()}`,
    );
    expect(digest(copy.program)).toBe(digest(newVersion));
    expect(logText()).toContain("Update found: v0.31.0, downloading...");
  }, 180_000);
});
