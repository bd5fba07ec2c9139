// An in-memory host for tests: commands are answered by handlers, events are sent by hand.
import type { EventHandler, HostBridge } from "../../ui/bridge/hostBridge";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeHost extends HostBridge {
  /** Every call made, in order. */
  readonly calls: { command: string; args: Record<string, unknown> }[];
  /** Answers `command` with the handler's result; a thrown text becomes the error. */
  handle(command: string, handler: CommandHandler): void;
  /** Delivers an event to the page's listeners. */
  emit(event: string, payload: unknown): void;
}

export function createFakeHost(): FakeHost {
  const handlers = new Map<string, CommandHandler>();
  const listeners = new Map<string, Set<EventHandler>>();
  const calls: FakeHost["calls"] = [];
  return {
    available: true,
    calls,
    handle(command, handler) {
      handlers.set(command, handler);
    },
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    async invoke<T>(command: string, args: Record<string, unknown> = {}) {
      calls.push({ command, args });
      const handler = handlers.get(command);
      if (!handler) throw `Command ${command} not found`;
      return (await handler(args)) as T;
    },
    listen<T>(event: string, handler: EventHandler<T>) {
      const set = listeners.get(event) ?? new Set<EventHandler>();
      listeners.set(event, set);
      set.add(handler as EventHandler);
      return () => set.delete(handler as EventHandler);
    },
  };
}
