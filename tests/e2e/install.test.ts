import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildDir, type Desktop, startDesktop, startProgram, waitFor } from "./support/desktop";
import { menu, startWatcher, trayOwner, type Watcher } from "./support/tray";

const installed = [
  "bin/kestro",
  "share/applications/com.kestro.app.desktop",
  "share/metainfo/com.kestro.app.metainfo.xml",
  ...[16, 22, 24, 32, 48].map(
    (size) => `share/icons/hicolor/${size}x${size}/apps/com.kestro.app.png`,
  ),
  "share/icons/hicolor/128x128/apps/com.kestro.app.png",
  "share/icons/hicolor/256x256/apps/com.kestro.app.png",
  "share/doc/kestro/fonts/caveat-OFL.txt",
  "share/doc/kestro/fonts/jetbrains-mono-OFL.txt",
  "share/doc/kestro/fonts/orbitron-OFL.txt",
  "share/doc/kestro/copyright",
  "share/doc/kestro/changelog.gz",
  "share/man/man1/kestro.1.gz",
];

/** Runs a checker; what it printed, or a failure carrying that text. */
function check(command: string, args: string[]): string {
  try {
    return execFileSync(command, args, { encoding: "utf8", stdio: "pipe" });
  } catch (error) {
    const { stdout, stderr } = error as { stdout?: string; stderr?: string };
    throw new Error(`${command} ${args.join(" ")} failed:\n${stdout ?? ""}${stderr ?? ""}`);
  }
}

/** The lintian tags the README lists as the warnings that stay. */
function documentedWarnings(): string[] {
  const readme = readFileSync(new URL("../../README.md", import.meta.url), "utf8");
  const section = readme.split("### What lintian still says")[1]?.split("\n#")[0] ?? "";
  return [...section.matchAll(/^- `([a-z0-9-]+)`/gm)].map((match) => match[1]!).sort();
}

describe("installing", () => {
  let scratch: string;
  let desktop: Desktop;
  let watcher: Watcher;

  beforeAll(async () => {
    scratch = mkdtempSync(join(tmpdir(), "kestro-install-"));
    desktop = await startDesktop();
    watcher = await startWatcher(desktop);
  });

  afterAll(async () => {
    await watcher?.stop();
    await desktop?.stop();
    rmSync(scratch, { recursive: true, force: true });
  });

  it("puts the program, its launcher and its icons under the chosen prefix", () => {
    const prefix = join(scratch, "prefix with space");
    execFileSync("cmake", ["--install", buildDir, "--prefix", prefix], { stdio: "pipe" });
    for (const file of installed) expect(existsSync(join(prefix, file)), file).toBe(true);
    const launcher = readFileSync(join(prefix, installed[1]!), "utf8");
    expect(launcher).toMatch(/^Exec=kestro$/m);
    expect(launcher).toMatch(/^Icon=com\.kestro\.app$/m);
    // The ecosystem's own checkers accept what software centres and menus read.
    expect(check("desktop-file-validate", [join(prefix, installed[1]!)])).toBe("");
    check("appstreamcli", ["validate", "--no-net", join(prefix, installed[2]!)]);
    // Software centres show the newest release listed: the one built.
    const { version } = JSON.parse(
      readFileSync(new URL("../../package.json", import.meta.url), "utf8"),
    ) as { version: string };
    expect(readFileSync(join(prefix, installed[2]!), "utf8")).toContain(
      `<release version="${version}"`,
    );
  });

  it("packs a .deb whose installed program starts and puts up its tray icon", async () => {
    const packages = join(scratch, "packages");
    execFileSync("cpack", ["-G", "DEB", "-B", packages], { cwd: buildDir, stdio: "pipe" });
    const deb = readdirSync(packages).find((name) => name.endsWith(".deb"));
    expect(deb).toBeDefined();
    const debPath = join(packages, deb!);
    const depends = execFileSync("dpkg-deb", ["-f", debPath, "Depends"], { encoding: "utf8" });
    for (const needed of ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libdbusmenu-glib4", "libbrotli1"]) {
      expect(depends).toContain(needed);
    }
    // Lintian finds no error; the warnings left are the ones the README lists, with why.
    const said = check("lintian", ["--fail-on", "error", "--tag-display-limit", "0", debPath]);
    const warnings = [...said.matchAll(/^W: kestro: ([a-z0-9-]+)/gm)].map((match) => match[1]!);
    expect([...new Set(warnings)].sort()).toEqual(documentedWarnings());

    const root = join(scratch, "root");
    execFileSync("dpkg", ["-x", debPath, root]);
    for (const file of installed) expect(existsSync(join(root, "usr", file)), file).toBe(true);

    const program = startProgram(desktop, join(root, "usr/bin/kestro"));
    try {
      const owner = await waitFor(
        () => trayOwner(desktop, program.child.pid),
        20_000,
        "the installed program's tray icon",
        async () => program.output(),
      );
      expect((await menu(desktop, owner)).map((item) => item.label)).toContain("Quit");
      expect(program.child.exitCode).toBeNull();
    } finally {
      await program.stop();
    }
  });
});
