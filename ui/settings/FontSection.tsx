// The "Font" row of the settings panel and, while "Custom" is chosen, the custom-font section.
import type { JSX } from "preact";
import { useEffect } from "preact/hooks";
import { settingsStore, type FontFamilyId, type SettingsStore } from "../model/settings";
import { RefreshIcon } from "../views/icons";
import { customFonts, type CustomFonts } from "./customFonts";
import { familyWithFallback, fontChoices } from "./fontStack";
import { drawsLatinLetters } from "./latinLetters";

export const previewSample = "The quick brown fox jumps over the lazy dog";

interface FontSectionProps {
  settings?: SettingsStore;
  fonts?: CustomFonts;
}

export function FontSection({
  settings = settingsStore,
  fonts = customFonts,
}: FontSectionProps = {}): JSX.Element {
  const { fontFamily } = settings.value;

  // Shown as the panel opens: the chosen name may have been installed or removed since.
  useEffect(() => {
    const { fontFamily, customFontName } = settings.value;
    void fonts.check(customFontName);
    // A list never asked for would read "No fonts found" while fonts are there.
    if (fontFamily === "custom" && !fonts.listedOnce) void fonts.loadIfEmpty();
  }, []);

  const choose = (id: FontFamilyId) => {
    void settings.setFontFamily(id);
    if (id === "custom") void fonts.loadIfEmpty();
  };

  return (
    <>
      <div class="setting-row stacked">
        <div class="setting-text">
          <div class="setting-label">Font</div>
          <div class="setting-description">Typeface used on cards</div>
        </div>
        <div class="setting-control">
          <div class="segmented" role="group" aria-label="Font">
            {fontChoices.map(({ id, label, style }) => (
              <button
                key={id}
                type="button"
                class={id === fontFamily ? "segment active" : "segment"}
                aria-pressed={id === fontFamily}
                style={{ fontFamily: style }}
                onClick={() => choose(id)}
              >
                {label}
              </button>
            ))}
          </div>
        </div>
      </div>
      {fontFamily === "custom" && <CustomFontSection settings={settings} fonts={fonts} />}
    </>
  );
}

function CustomFontSection({ settings, fonts }: Required<FontSectionProps>) {
  const { customFontName } = settings.value;
  const typed = (name: string) => {
    void settings.setCustomFontName(name);
    void fonts.check(name);
  };
  return (
    <div class="custom-font">
      {fonts.canList ? (
        <InstalledFontList settings={settings} fonts={fonts} />
      ) : (
        <input
          type="text"
          class="custom-font-input"
          aria-label="Font name"
          placeholder="Type a font name (e.g. Arial)"
          spellcheck={false}
          value={customFontName}
          onInput={(event) => typed(event.currentTarget.value)}
        />
      )}
      {customFontName !== "" && (
        <div
          class="custom-font-preview"
          style={{ fontFamily: familyWithFallback(customFontName, "sans-serif") }}
        >
          {previewSample}
        </div>
      )}
      {customFontName !== "" && fonts.availability.value === "missing" && (
        <div class="custom-font-warning">Font not currently installed — using fallback</div>
      )}
    </div>
  );
}

function InstalledFontList({ settings, fonts }: Required<FontSectionProps>) {
  const { customFontName } = settings.value;
  const loading = fonts.loading.value;
  const search = fonts.search.value;
  const matching = fonts.matching.value;
  const pick = (name: string) => {
    void settings.setCustomFontName(name);
    fonts.picked();
  };
  return (
    <>
      <div class="custom-font-header">
        <input
          type="search"
          class="custom-font-search"
          aria-label="Search fonts"
          placeholder="Search fonts..."
          spellcheck={false}
          value={search}
          onInput={(event) => (fonts.search.value = event.currentTarget.value)}
          onKeyDown={(event) => {
            // A first Escape empties the search; only an empty search lets it close the panel.
            if (event.key !== "Escape" || search === "") return;
            event.preventDefault();
            event.stopPropagation();
            fonts.search.value = "";
          }}
        />
        <button
          type="button"
          class={loading ? "custom-font-refresh loading" : "custom-font-refresh"}
          aria-label="Refresh font list"
          title="Refresh font list"
          disabled={loading}
          onClick={() => void fonts.load()}
        >
          <RefreshIcon size={14} />
        </button>
      </div>
      {loading ? (
        <div class="custom-font-note">Loading fonts...</div>
      ) : fonts.installed.value.length > 0 ? (
        <div class="custom-font-list" role="group" aria-label="Installed fonts">
          {matching.map((name) => (
            <button
              key={name}
              type="button"
              class={name === customFontName ? "custom-font-name active" : "custom-font-name"}
              aria-pressed={name === customFontName}
              // A symbol font's name in its own face is unreadable: it keeps the panel's.
              style={
                drawsLatinLetters(name)
                  ? { fontFamily: familyWithFallback(name, "sans-serif") }
                  : undefined
              }
              onClick={() => pick(name)}
            >
              {name}
            </button>
          ))}
          {matching.length === 0 && <div class="custom-font-note">No fonts match "{search}"</div>}
        </div>
      ) : (
        <div class="custom-font-note">No fonts found</div>
      )}
    </>
  );
}
