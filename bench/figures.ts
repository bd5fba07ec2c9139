// Summaries of measured times, the same way in every benchmark.

/** The middle value; the mean of the two middle ones for an even count. */
export function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** One line: the name, then median, 90th percentile, min and max in ms, and the count. */
export function figureRow(name: string, figures: readonly number[], digits = 1): string {
  const sorted = [...figures].sort((a, b) => a - b);
  const p90 = sorted[Math.min(sorted.length - 1, Math.floor(0.9 * sorted.length))];
  const ms = (value: number) => value.toFixed(digits);
  return (
    `${name} median ${ms(median(figures)).padStart(digits + 5)} ms   p90 ${ms(p90)}   ` +
    `min ${ms(sorted[0])}   max ${ms(sorted[sorted.length - 1])}   (n=${figures.length})`
  );
}
