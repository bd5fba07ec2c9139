// Stand-in for the typeface row of the settings panel until font selection exists.
import type { JSX } from "preact";
import { SettingRow } from "./controls";

export function FontSection(): JSX.Element {
  return <SettingRow label="Font" />;
}
