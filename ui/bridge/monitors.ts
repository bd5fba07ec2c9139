import type { HostBridge } from "./hostBridge";
import { call, command } from "./protocol";

export interface MonitorInfo {
  name: string;
  width: number;
  height: number;
}

/** The connected monitors in the host's order; empty without a host or when the query fails. */
export async function getMonitors(bridge: HostBridge): Promise<MonitorInfo[]> {
  if (!bridge.available) return [];
  const list = await call(bridge, command.getMonitors).catch(() => []);
  if (!Array.isArray(list)) return [];
  return list.filter(
    (item): item is MonitorInfo =>
      typeof item === "object" &&
      item !== null &&
      typeof item.name === "string" &&
      typeof item.width === "number" &&
      typeof item.height === "number",
  );
}
