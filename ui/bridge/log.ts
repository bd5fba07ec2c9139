import type { HostBridge } from "./hostBridge";
import { call, operation } from "./protocol";

export const LogLevel = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

/**
 * The "file:line:column" of the stack's frame `depth` (0 is the frame that made the stack), in
 * either engine's shape: "fn@url:1:2" or "    at fn (url:1:2)". Empty when there is no such frame.
 */
export function frameLocation(stack: string, depth: number): string {
  const frames = stack
    .split("\n")
    .map((frame) => /([^\s(@]+:\d+:\d+)\)?\s*$/.exec(frame)?.[1])
    .filter((location): location is string => location !== undefined);
  return frames[depth] ?? "";
}

/** Writes one record to the program's log targets, naming where in the page the call came from. */
export function writeLog(bridge: HostBridge, level: LogLevel, message: string): Promise<void> {
  const location = frameLocation(new Error().stack ?? "", 1);
  return call(bridge, operation.logLog, { level, message, location }) as Promise<void>;
}

/**
 * Records a failure the page otherwise gets past on its own. Never fails: without a host, or when
 * the log cannot be written, the record goes to the console.
 */
export function logProblem(
  bridge: HostBridge,
  message: string,
  level: LogLevel = LogLevel.warn,
): void {
  const toConsole = () => console.warn(`[kestro] ${message}`);
  if (!bridge.available) return toConsole();
  writeLog(bridge, level, message).catch(toConsole);
}
