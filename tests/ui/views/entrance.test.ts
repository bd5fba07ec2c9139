import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  entranceEasing,
  entranceMs,
  entranceStepMs,
  playEntrance,
} from "../../../ui/views/entrance";

describe("the entrance's easing", () => {
  it.each([
    [0, 0],
    [1, 1],
  ])("is %d at %d", (time, progress) => {
    expect(entranceEasing(time)).toBeCloseTo(progress, 6);
  });

  it("starts fast and grows without going back", () => {
    const samples = Array.from({ length: 21 }, (_, i) => entranceEasing(i / 20));
    samples.slice(1).forEach((value, i) => expect(value).toBeGreaterThanOrEqual(samples[i]));
    // The control points (.16, 1): half the way is passed within the first 15 %.
    expect(entranceEasing(0.15)).toBeGreaterThan(0.5);
  });
});

describe("the entrance", () => {
  let frames: ((now: number) => void)[] = [];
  beforeEach(() => {
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (callback: (now: number) => void) =>
      frames.push(callback),
    );
    vi.stubGlobal("cancelAnimationFrame", (id: number) => {
      frames[id - 1] = () => {};
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  /** Runs frames at the given times; returns the opacity drawn after each. */
  function run(element: HTMLElement, times: number[]): string[] {
    return times.map((now) => {
      frames.at(-1)!(now);
      return element.style.opacity;
    });
  }

  it.each([
    ["every 16 ms", Array.from({ length: 40 }, (_, i) => i * 16)],
    [
      "after a first frame stalled for 600 ms",
      [0, 600, 616, 632, ...Array.from({ length: 40 }, (_, i) => 648 + i * 16)],
    ],
    ["every 300 ms", Array.from({ length: 12 }, (_, i) => i * 300)],
  ])(
    "with frames %s, starts hidden, moves on at most one step a frame and ends at the element's own style",
    (_, times) => {
      const element = document.createElement("div");
      playEntrance(element);
      expect(element.style.opacity).toBe("0");
      expect(element.style.transform).toBe("scale(1.1)");
      // Its own transition would otherwise trail every step.
      expect(element.style.transition).toBe("none");
      const drawn = run(element, times).filter((opacity) => opacity !== "");
      const progress = [0, ...drawn.map(Number)];
      progress
        .slice(1)
        .forEach((value, i) =>
          expect(value - progress[i]).toBeLessThanOrEqual(
            entranceEasing(entranceStepMs / entranceMs) + 1e-9,
          ),
        );
      expect(element.style.opacity).toBe("");
      expect(element.style.transform).toBe("");
      expect(element.style.transition).toBe("");
    },
  );

  it("takes its own time when frames come fast", () => {
    const element = document.createElement("div");
    playEntrance(element);
    const times = Array.from({ length: 40 }, (_, i) => i * 10);
    const drawn = run(element, times);
    // The first frame sets the clock; the entrance ends on the frame that reaches 350 ms.
    expect(drawn.indexOf("")).toBe(entranceMs / 10);
  });

  it("leaves an element caught midway on its way out to its transition", () => {
    const element = document.createElement("div");
    element.style.opacity = "0.4";
    document.body.append(element);
    playEntrance(element);
    expect(frames).toEqual([]);
    expect(element.style.opacity).toBe("0.4");
    expect(element.style.transition).toBe("");
  });

  it("cancelled midway, leaves the element at its own style and draws no more", () => {
    const element = document.createElement("div");
    const cancel = playEntrance(element);
    run(element, [0, 16, 32]);
    expect(Number(element.style.opacity)).toBeGreaterThan(0);
    cancel();
    expect(element.style.opacity).toBe("");
    frames.at(-1)!(48);
    expect(element.style.opacity).toBe("");
  });
});
