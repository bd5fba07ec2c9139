import type { HostBridge } from "./hostBridge";

export const LogLevel = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

/** Writes one record to the program's log targets. */
export function writeLog(bridge: HostBridge, level: LogLevel, message: string): Promise<void> {
  return bridge.invoke<void>("log|log", { level, message });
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
