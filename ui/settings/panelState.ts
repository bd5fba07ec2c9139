// What the settings panel keeps between openings while the board is shown.
import { signal } from "@preact/signals";
import type { MonitorInfo } from "../bridge/monitors";

export type SettingsTab = "appearance" | "general" | "updates";

export class SettingsPanelState {
  readonly tab = signal<SettingsTab>("appearance");
  readonly recording = signal(false);
  readonly monitors = signal<MonitorInfo[]>([]);
  readonly version = signal("dev");
}
