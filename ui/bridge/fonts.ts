import type { HostBridge } from "./hostBridge";

/** Every family name of the installed fonts, as the host's font configuration lists them. */
export function installedFontFamilies(bridge: HostBridge): Promise<string[]> {
  return bridge.invoke<string[]>("font|families");
}

/** Whether an installed font has this family name. */
export function hasFontFamily(bridge: HostBridge, family: string): Promise<boolean> {
  return bridge.invoke<boolean>("font|has_family", { family });
}
