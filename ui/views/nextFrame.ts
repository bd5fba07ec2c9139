/**
 * Runs `action` at the next display refresh, once the current render is on screen (focusing an
 * element that was just drawn, starting a transition from the drawn state). Returns a canceller.
 */
export function nextFrame(action: () => void): () => void {
  const id = requestAnimationFrame(() => action());
  return () => cancelAnimationFrame(id);
}
