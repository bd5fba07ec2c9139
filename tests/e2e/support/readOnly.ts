// Makes a folder unwritable for the program while it runs. Root ignores file modes, so for root
// the folder becomes a read-only bind mount of itself; anyone else gets mode 0555.
import { execFile } from "node:child_process";
import { chmodSync } from "node:fs";
import { promisify } from "node:util";

const exec = promisify(execFile);

/** Makes `folder` read-only; resolves with the function that makes it writable again. */
export async function makeReadOnly(folder: string): Promise<() => Promise<void>> {
  if (process.getuid?.() !== 0) {
    chmodSync(folder, 0o555);
    return async () => chmodSync(folder, 0o700);
  }
  await exec("mount", ["--bind", folder, folder]);
  try {
    await exec("mount", ["-o", "remount,ro,bind", folder]);
  } catch (error) {
    await exec("umount", [folder]);
    throw error;
  }
  return async () => void (await exec("umount", [folder]));
}
