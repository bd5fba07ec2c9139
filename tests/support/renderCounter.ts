// Counts how often components render, through Preact's render hook (the `__r` option that
// Preact's hooks and signals hook into as well). A component skipped as unchanged is not counted.
import { options, type ComponentType, type VNode } from "preact";

type RenderHook = (vnode: VNode) => void;
type WithRenderHook = { __r?: RenderHook };

export interface RenderCounter<Name extends string> {
  /** Renders per component since the start or the last `reset`. */
  counts(): Record<Name, number>;
  /** The props of each render of one component since the start or the last `reset`. */
  props<P>(name: Name): P[];
  reset(): void;
  stop(): void;
}

export function countRenders<Name extends string>(
  components: Record<Name, ComponentType<never>>,
): RenderCounter<Name> {
  const hooks = options as WithRenderHook;
  const previous = hooks.__r;
  const names = new Map<unknown, Name>(
    (Object.entries(components) as [Name, unknown][]).map(([name, type]) => [type, name]),
  );
  let renders: { name: Name; props: unknown }[] = [];
  hooks.__r = (vnode) => {
    const name = names.get(vnode.type);
    if (name !== undefined) renders.push({ name, props: vnode.props });
    previous?.(vnode);
  };
  return {
    counts: () => {
      const counts = Object.fromEntries([...names.values()].map((name) => [name, 0]));
      for (const { name } of renders) counts[name]++;
      return counts as Record<Name, number>;
    },
    props: <P>(name: Name) =>
      renders.filter((render) => render.name === name).map((render) => render.props as P),
    reset: () => void (renders = []),
    stop: () => void (hooks.__r = previous),
  };
}
