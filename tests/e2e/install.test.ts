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
  ...[16, 22, 24, 32, 48].map(
    (size) => `share/icons/hicolor/${size}x${size}/apps/com.kestro.app.png`,
  ),
  "share/icons/hicolor/128x128/apps/com.kestro.app.png",
  "share/icons/hicolor/256x256/apps/com.kestro.app.png",
  "share/doc/kestro/fonts/caveat-OFL.txt",
  "share/doc/kestro/fonts/jetbrains-mono-OFL.txt",
  "share/doc/kestro/fonts/orbitron-OFL.txt",
];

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
