import type { HostBridge } from "./hostBridge";

export const LogLevel = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

/** Writes one record to the program's log targets. */
export function writeLog(bridge: HostBridge, level: LogLevel, message: string): Promise<void> {
  return bridge.invoke<void>("log|log", { level, message });
}
