// Moving one card on a 2,000-card freeform board in Debian's chromium with real pointer input:
// each pointer move through the store, the signals and the re-render, as script time, which views
// drew, and how many times the whole move wrote the board; beside it the floor of a pointer move
// that does nothing. Goal: median ≤ 1 ms per move, the moved card's view alone drawn, one or two
// writes. Run by `bash bench/chromium.sh freeform`, which builds the page this opens.
import { onBenchPage } from "./benchPage";
import { figureRow } from "./figures";

const steps = 200;

const report = (name: string, figures: number[], digits = 3) =>
  console.log(figureRow(`  ${name.padEnd(46)}`, figures, digits));

await onBenchPage(async (page, errors) => {
  await page.waitForFunction(
    () => document.querySelectorAll(".ff-card").length === window.freeformBench.cardCount,
    undefined,
    { timeout: 60_000 },
  );
  // The card on top there, in the row of placed cards.
  const [x, y] = [400, 260];
  const cardAt = () =>
    page.evaluate(
      ([px, py]) =>
        document.elementFromPoint(px, py)?.closest<HTMLElement>(".ff-card")?.dataset.cardId,
      [x, y],
    );
  /** Presses the card, moves it `count` times and releases it where it started. */
  const moveCard = async (count: number) => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i < count; i++) await page.mouse.move(x + i * 2, y + i);
    await page.mouse.move(x, y);
    await page.mouse.up();
  };
  // A first move warms the page up: its first frames draw slowly.
  await moveCard(50);
  await page.waitForTimeout(1000);
  await page.evaluate(() => window.freeformBench.reset());
  const moved = await cardAt();
  if (!moved) throw new Error("no card under the pointer");
  await moveCard(steps);
  await page.waitForTimeout(1500);
  const { moves, writes } = await page.evaluate(() => ({
    moves: [...window.freeformBench.moves],
    writes: window.freeformBench.writes.length,
  }));

  await page.evaluate(() => {
    window.freeformBench.reset();
    window.freeformBench.measureAll();
  });
  for (let i = 1; i <= steps; i++) await page.mouse.move(1500 - i * 2, 850 - i);
  const floor = await page.evaluate(() => window.freeformBench.moves.map((m) => m.ms));
  if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
  if (moves.length < 2) throw new Error(`only ${moves.length} pointer moves seen`);

  // Moves short of the threshold do nothing; the one that crosses it raises the card, and above
  // 1000 the raise renumbers every stacked card once.
  const startAt = moves.findIndex((m) => m.cards.includes(moved));
  if (startAt < 0 || startAt === moves.length - 1) throw new Error("the card never moved");
  const first = moves[startAt];
  const rest = moves.slice(startAt + 1);
  console.log(
    `Moving one card, ${await page.evaluate(() => window.freeformBench.cardCount)} cards, Chromium (goal: median ≤ 1 ms per move):`,
  );
  report(
    "pointer move → store → signals → re-render",
    rest.map((m) => m.ms),
  );
  report("empty pointer move (the floor)", floor);
  report(`the move that starts it (${first.cards.length} card views drawn)`, [first.ms]);
  const views = Object.keys(rest[0].renders);
  const drawn = views.map((view) => {
    const total = rest.reduce((sum, m) => sum + m.renders[view], 0);
    return `${view} ${(total / rest.length).toFixed(2)}`;
  });
  const alone = rest.filter(
    (m) =>
      m.cards.every((id) => id === moved) &&
      views.every((view) => m.renders[view] === (view === "FreeformCardView" ? 1 : 0)),
  ).length;
  console.log(`  views drawn per move after that: ${drawn.join(", ")}`);
  console.log(`  moves that drew the moved card alone: ${alone} of ${rest.length}`);
  const pauses = moves.slice(1).map((m, i) => m.at - moves[i].at);
  console.log(
    `  board writes for the whole move of ${moves.length} pointer moves: ${writes} ` +
      `(pauses between two moves longer than the save's 400 ms: ${pauses.filter((p) => p > 400).length}, ` +
      `longest ${Math.max(...pauses).toFixed(0)} ms)`,
  );
});
