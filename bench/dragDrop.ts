// A card drag on a 2,000-card board of four columns in Debian's chromium, with real pointer
// input: the pointer-move handlers during the drag beside an empty listener's floor, the tracking
// checks, and what the drag wrote to the store and drew. Goals: a move ≤ 1 ms and a check ≤ 4 ms
// (median and 95th percentile), no store write and no column drawn while the pointer only moves.
// Run by `bash bench/chromium.sh dragDrop`, which builds the page this opens.
import { onBenchPage } from "./benchPage";
import { figureRow } from "./figures";

const percentile = (values: number[], share: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
};
const report = (name: string, figures: number[]) =>
  console.log(
    `${figureRow(`  ${name.padEnd(40)}`, figures, 3)}   p95 ${percentile(figures, 0.95).toFixed(3)}`,
  );
const counted = (counts: Record<string, number>) =>
  Object.entries(counts)
    .map(([name, count]) => `${name} ${count}`)
    .join(", ");

await onBenchPage(async (page, errors) => {
  const card = page.locator('.card[data-card-id="card4"]');
  await card.waitFor({ timeout: 60_000 });
  const cards = await page.evaluate(() => window.dragBench.cardCount);
  const box = (await card.boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  // Small circles: the copy follows, the slot stays.
  const circle = async (times: number) => {
    for (let i = 0; i < times; i++) {
      const angle = (i / 16) * 2 * Math.PI;
      await page.mouse.move(x + 8 + 4 * Math.cos(angle), y + 4 * Math.sin(angle));
    }
  };

  await page.mouse.move(x, y);
  await page.evaluate(() => window.dragBench.begin(true));
  await circle(500);
  const floor = await page.evaluate(() => window.dragBench.end());

  await page.mouse.down();
  await page.mouse.move(x + 8, y, { steps: 4 });
  await page.waitForTimeout(500);
  await page.evaluate(() => window.dragBench.begin(true));
  await circle(500);
  const moving = await page.evaluate(() => window.dragBench.end());

  // Across the first column and over the next, 15 px per tracking period: every check works.
  await page.evaluate(() => window.dragBench.begin(false));
  for (let i = 1; i <= 40; i++) {
    await page.mouse.move(x + 8 + i * 12, y + i * 9);
    await page.waitForTimeout(240);
  }
  const carrying = await page.evaluate(() => window.dragBench.end());
  await page.mouse.up();
  await page.waitForTimeout(500);
  if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
  if (await page.locator(".sortable-copy").count()) throw new Error("the copy outlived the drop");

  console.log(
    `Card drag, ${cards} cards in 4 columns, Chromium (goals: move ≤ 1 ms, check ≤ 4 ms):`,
  );
  report("pointer move during a drag (handlers)", moving.moves);
  report("floor: an empty pointermove listener", floor.moves);
  report("tracking check, pointer moving 15 px", carrying.checks);
  console.log(
    `  while the pointer only moved (${moving.moves.length} moves, ${moving.checks.length} ` +
      `checks): store writes ${moving.writes.length}; drawn: ${counted(moving.renders)}`,
  );
  console.log(
    `  while carried over ${carrying.checks.length} checks (the slot moving): store writes ` +
      `${carrying.writes.length} (${[...new Set(carrying.writes)].join(", ") || "none"}); ` +
      `drawn: ${counted(carrying.renders)}`,
  );
});
