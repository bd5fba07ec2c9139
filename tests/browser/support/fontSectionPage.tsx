// A page holding only the font row and its custom-font section, in the settings panel's frame. The installed-font query answers with `window.__installedFamilies` when a test
// sets it (and waits while `window.__holdFontList` is set); without it the section takes typed names.
import { render } from "preact";
import "kestro:font-faces.css";
import "../../../ui/styles.css";
import { createHostBridge } from "../../../ui/bridge/hostBridge";
import { SettingsStore } from "../../../ui/model/settings";
import { CustomFonts } from "../../../ui/settings/customFonts";
import { FontSection } from "../../../ui/settings/FontSection";
import { measuredFontCheck } from "../../../ui/settings/measuredFontCheck";

declare global {
  interface Window {
    __installedFamilies?: string[];
    __holdFontList?: Promise<void>;
  }
}

const settings = new SettingsStore(createHostBridge(undefined));
const fonts = new CustomFonts({
  listFamilies: window.__installedFamilies
    ? async () => {
        await window.__holdFontList;
        return window.__installedFamilies;
      }
    : undefined,
  isAvailable: measuredFontCheck,
});
await settings.init();
render(
  <div class="settings-backdrop">
    <div class="settings-panel" role="dialog" aria-label="Settings">
      <FontSection settings={settings} fonts={fonts} />
    </div>
  </div>,
  document.getElementById("app")!,
);
