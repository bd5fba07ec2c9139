// The page of a benchmark in Debian's chromium: served from the folder its script built (the first
// argument), cross-origin isolated so that its clock is fine; browser and server end after `run`.
import type { Page } from "playwright-core";
import { launchBrowser, servePage } from "../tests/browser/support/pageServer";

export async function onBenchPage(
  run: (page: Page, errors: string[]) => Promise<void>,
): Promise<void> {
  const server = await servePage(process.argv[2], { isolated: true });
  const browser = await launchBrowser();
  try {
    const page = await (
      await browser.newContext({ viewport: { width: 1600, height: 900 } })
    ).newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(server.url);
    if (!(await page.evaluate(() => crossOriginIsolated))) throw new Error("the clock is coarse");
    await run(page, errors);
  } finally {
    await browser.close();
    await server.close();
  }
}
