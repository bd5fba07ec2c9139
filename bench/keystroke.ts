// A keystroke in a card's editor on a 2,000-card board, in Debian's chromium with real rendering:
// the input event through the store, the signals and the re-render, as script time per key, and
// which views drew; beside it `updateCard` alone. Goal: median ≤ 2 ms, one card view drawn.
// Run by `bash bench/chromium.sh keystroke`, which builds the page this opens.
import { onBenchPage } from "./benchPage";
import { figureRow } from "./figures";

const typed = "The quick brown fox jumps over the lazy dog, twice: the quick brown fox jumps.";
const editedCard = "card1234";

const report = (name: string, figures: number[], digits = 3) =>
  console.log(figureRow(`  ${name.padEnd(44)}`, figures, digits));

await onBenchPage(async (page, errors) => {
  const card = page.locator(`.card[data-card-id="${editedCard}"]`);
  await card.waitFor({ timeout: 60_000 });
  const cards = await page.evaluate(() => window.keystrokeBench.cardCount);
  await card.click();
  const editor = card.locator("textarea");
  await editor.waitFor();
  await page.waitForFunction(() => document.activeElement?.tagName === "TEXTAREA");
  await editor.press("End");
  await page.keyboard.type(typed, { delay: 25 });
  const keystrokes = await page.evaluate(() => window.keystrokeBench.keystrokes);
  const content = await page.evaluate((id) => window.keystrokeBench.content(id), editedCard);
  const model = await page.evaluate(() => window.keystrokeBench.modelAlone(500));
  const snapshots: number[] = [];
  for (let i = 0; i < 5; i++)
    snapshots.push(await page.evaluate(() => window.keystrokeBench.snapshot()));

  if (!content?.endsWith(typed)) throw new Error(`the card holds ${JSON.stringify(content)}`);
  if (keystrokes.length !== typed.length) {
    throw new Error(`${keystrokes.length} input events for ${typed.length} keys`);
  }
  if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);

  console.log(`Keystroke in a card editor, ${cards} cards, Chromium (goal: median ≤ 2 ms):`);
  report(
    "input → store → signals → re-render (script)",
    keystrokes.map((k) => k.ms),
  );
  report("model alone: updateCard, views' subscriptions", model);
  const views = Object.keys(keystrokes[0].renders);
  const drawn = views.map((view) => {
    const total = keystrokes.reduce((sum, k) => sum + k.renders[view], 0);
    return `${view} ${(total / keystrokes.length).toFixed(2)}`;
  });
  const exactlyOne = keystrokes.filter((k) =>
    views.every((view) => k.renders[view] === (view === "KanbanCardView" ? 1 : 0)),
  ).length;
  console.log(`  views drawn per keystroke: ${drawn.join(", ")}`);
  console.log(
    `  keystrokes that drew exactly one card view and nothing else: ${exactlyOne} of ${keystrokes.length}`,
  );
  report(`snapshotForFreeform, ${cards} cards`, snapshots, 1);
});
