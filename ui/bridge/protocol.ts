// Calls and events by the names and types of the protocol table (protocol/protocol.json). The
// wrappers of each area call the host through these; nothing else names a command or an event.
import type { HostBridge } from "./hostBridge";
import type { CallArgs, EventPayloads } from "./protocol.generated";

export {
  command,
  defaultShortcut,
  event,
  operation,
  unreachableUpdateServer,
} from "./protocol.generated";

export type CallName = keyof CallArgs;
export type EventName = keyof EventPayloads;

/** A call without arguments takes none; any other takes the table's. */
type ArgsOf<N extends CallName> = keyof CallArgs[N] extends never ? [] : [args: CallArgs[N]];

/** Calls a command or operation of the table; resolves with its reply, which the caller checks. */
export function call<N extends CallName>(
  bridge: HostBridge,
  name: N,
  ...args: ArgsOf<N>
): Promise<unknown> {
  return bridge.invoke(name, args[0]);
}

/** Subscribes to an event of the table; returns the function that ends the subscription. */
export function on<E extends EventName>(
  bridge: HostBridge,
  name: E,
  handler: (payload: EventPayloads[E]) => void,
): () => void {
  return bridge.listen<EventPayloads[E]>(name, handler);
}
