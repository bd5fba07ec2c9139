/**
 * Runs `action` at the next display refresh, once the current render is on screen (focusing an
 * element that was just drawn, starting a transition from the drawn state). Returns a canceller.
 */
export function nextFrame(action: () => void): () => void {
  const id = requestAnimationFrame(() => action());
  return () => cancelAnimationFrame(id);
}

/**
 * Runs `action` once `frames` more frames have been drawn, or after `boundMs` if they stop coming
 * (an engine that no longer draws the page). Returns a canceller.
 */
export function afterFrames(frames: number, boundMs: number, action: () => void): () => void {
  let id = 0;
  const cancel = () => {
    cancelAnimationFrame(id);
    clearTimeout(timer);
  };
  const done = () => {
    cancel();
    action();
  };
  const timer = setTimeout(done, boundMs);
  const step = (left: number) => {
    id = requestAnimationFrame(() => (left > 1 ? step(left - 1) : done()));
  };
  step(frames);
  return cancel;
}
