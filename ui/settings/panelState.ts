// What the settings panel keeps between openings while the board is shown.
import { signal } from "@preact/signals";
import { hostBridge, type HostBridge } from "../bridge/hostBridge";
import type { MonitorInfo } from "../bridge/monitors";
import { UpdateSection } from "../model/updateSection";

export type SettingsTab = "appearance" | "general" | "updates";

export class SettingsPanelState {
  readonly tab = signal<SettingsTab>("appearance");
  readonly recording = signal(false);
  readonly monitors = signal<MonitorInfo[]>([]);
  /** Kept too: a download started in the panel goes on while it is closed. */
  readonly updates: UpdateSection;

  constructor(bridge: HostBridge = hostBridge) {
    this.updates = new UpdateSection(bridge);
  }
}
