import type { HostBridge } from "./hostBridge";
import { call, operation } from "./protocol";

/** Every family name of the installed fonts, as the host's font configuration lists them. */
export function installedFontFamilies(bridge: HostBridge): Promise<string[]> {
  return call(bridge, operation.fontFamilies) as Promise<string[]>;
}

/** Whether an installed font has this family name. */
export function hasFontFamily(bridge: HostBridge, family: string): Promise<boolean> {
  return call(bridge, operation.fontHasFamily, { family }) as Promise<boolean>;
}
