// The UI layer's only door to the native host. The host injects `__KESTRO_HOST__`
// into the page before any script runs; without it the page is a plain web page
// and every host feature takes its fallback.
import { wellFormed } from "./json";

export type EventHandler<T = unknown> = (payload: T) => void;

export interface HostBridge {
  /** True when the page runs inside the host. */
  readonly available: boolean;
  /** Calls a host command; resolves with its result or rejects with its error text. */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to a host event; returns the function that ends the subscription. */
  listen<T = unknown>(event: string, handler: EventHandler<T>): () => void;
}

/** The object each backend injects before the page's own scripts (GTK: src/platform/gtk/gtk_bridge_script.hpp). */
export interface InjectedHost {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): () => void;
}

declare global {
  interface Window {
    __KESTRO_HOST__?: InjectedHost;
  }
}

/** Error texts cross the bridge as plain strings, whatever the transport threw. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function createHostBridge(injected: InjectedHost | undefined): HostBridge {
  if (!injected) {
    return {
      available: false,
      invoke: (command) => Promise.reject(`Command ${command} not found`),
      listen: () => () => {},
    };
  }
  return {
    available: true,
    invoke: <T>(command: string, args: Record<string, unknown> = {}) =>
      Promise.resolve()
        .then(() => injected.invoke(command, wellFormed(args) as Record<string, unknown>))
        .then(
          (value) => value as T,
          (error: unknown) => Promise.reject(errorText(error)),
        ),
    listen: <T>(event: string, handler: EventHandler<T>) =>
      injected.listen(event, handler as EventHandler),
  };
}

/** The bridge of this page. */
export const hostBridge: HostBridge = createHostBridge(
  typeof window === "undefined" ? undefined : window.__KESTRO_HOST__,
);
