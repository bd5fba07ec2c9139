// The shell's entrance from the hidden look, moved on frame by frame. A time-driven fade that the
// first frames of a show stall (the board painted afresh for a window just mapped) reaches the
// screen already at its end: a jump from the bare desktop to the dim. Here a frame moves the
// entrance on by at most one step, so a slow machine sees a slower fade with fewer frames, never
// a jump. A show that catches the way out midway (a double click's second click) goes back by
// the shell's transition instead, from wherever the fade had come.

export const entranceMs = 350;
/** The most one frame moves the entrance on, however long it took. */
export const entranceStepMs = 50;

/** cubic-bezier(.16, 1, .3, 1): how far the entrance is at `time`, both from 0 to 1. */
export function entranceEasing(time: number): number {
  if (time <= 0) return 0;
  if (time >= 1) return 1;
  const [x1, y1, x2, y2] = [0.16, 1, 0.3, 1];
  const curve = (a: number, b: number, t: number) =>
    3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;
  // The curve's x grows with t: halve the interval until x is `time`.
  let low = 0;
  let high = 1;
  for (let i = 0; i < 30; i++) {
    const mid = (low + high) / 2;
    if (curve(x1, x2, mid) < time) low = mid;
    else high = mid;
  }
  return curve(y1, y2, (low + high) / 2);
}

/**
 * Plays the entrance on `element` when it shows the hidden look (opacity 0, scale 1.1), to its own
 * style. Returns a canceller, which leaves the element at its own style.
 */
export function playEntrance(element: HTMLElement): () => void {
  if (Number(getComputedStyle(element).opacity) > 0) return () => {};
  let frame = 0;
  let time = 0;
  let last: number | undefined;
  const clear = () => {
    for (const property of ["opacity", "transform", "transition"]) {
      element.style.removeProperty(property);
    }
  };
  const draw = () => {
    const progress = entranceEasing(time / entranceMs);
    element.style.opacity = String(progress);
    element.style.transform = `scale(${1.1 - 0.1 * progress})`;
  };
  const step = (now: number) => {
    time += last === undefined ? 0 : Math.min(Math.max(now - last, 0), entranceStepMs);
    last = now;
    if (time >= entranceMs) return clear();
    draw();
    frame = requestAnimationFrame(step);
  };
  element.style.transition = "none";
  draw();
  frame = requestAnimationFrame(step);
  return () => {
    cancelAnimationFrame(frame);
    clear();
  };
}
