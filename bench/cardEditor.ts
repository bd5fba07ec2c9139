// Typing into a card's editor in the real program, through the X server, for the keystroke figures
// of its web engine: the overlay is shown, the card's editor opened with a click and the text typed
// with xdotool, while listeners added from outside through WebDriver take the figures.
import { type Desktop, run, waitFor } from "../tests/e2e/support/desktop";
import { type PageSession } from "../tests/e2e/support/webdriver";
import { shownOverlay } from "../tests/e2e/support/x11";

/**
 * Shows the overlay, runs `listen` in the page, opens `cardId`'s editor and types `text`; returns
 * once keys have stopped arriving. `arrived` is a script that returns how many keys the listeners
 * have seen.
 */
export async function typeInCard(
  desktop: Desktop,
  page: PageSession,
  cardId: string,
  text: string,
  listen: string,
  arrived: string,
): Promise<void> {
  await page.invoke("cmd_show_window");
  await waitFor(() => shownOverlay(desktop), 20_000, "the overlay");
  await waitFor(
    () =>
      page.execute<boolean>(`return !!document.querySelector('.card[data-card-id="${cardId}"]')`) ||
      undefined,
    60_000,
    "the card",
  );
  // Clicked before the entrance and the start-up hint have settled, the editor lost its focus.
  await waitFor(
    () => page.execute<boolean>("return !!document.querySelector('.shell.visible')") || undefined,
    20_000,
    "the board shown",
  );
  await new Promise((done) => setTimeout(done, 5000));
  await page.execute(listen);
  await page.execute(`document.querySelector('.card[data-card-id="${cardId}"]').scrollIntoView();`);
  const [x, y] = await page.execute<[number, number]>(`
    const box = document.querySelector('.card[data-card-id="${cardId}"] .card-body')
      .getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];`);
  await run(desktop, "xdotool", ["mousemove", String(x), String(y), "click", "1"]);
  await new Promise((done) => setTimeout(done, 500));
  // A click read as the start of a drag leaves the card focused but closed: F2 opens it.
  if (!(await page.execute<boolean>("return document.activeElement?.tagName === 'TEXTAREA'"))) {
    await run(desktop, "xdotool", ["key", "F2"]);
  }
  await waitFor(
    () =>
      page.execute<boolean>("return document.activeElement?.tagName === 'TEXTAREA'") || undefined,
    10_000,
    "the editor",
  );
  await run(desktop, "xdotool", ["key", "End"]);
  await run(desktop, "xdotool", ["type", "--delay", "25", text]);
  // xdotool may lose a key as it remaps the keyboard for a character: wait until none arrive.
  let seen = -1;
  for (let count = 0; seen !== count; ) {
    seen = count;
    await new Promise((done) => setTimeout(done, 5000));
    count = await page.execute<number>(arrived);
  }
  if (seen < text.length / 2) {
    const held = await page.execute<string>("return document.activeElement?.value ?? 'no editor'");
    throw new Error(`${seen} keys arrived; the editor holds ${held}`);
  }
}
