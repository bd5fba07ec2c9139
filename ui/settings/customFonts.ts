// The custom-font section's state: the installed families, the search, and whether the chosen
// name can be drawn. It outlives the settings panel, so reopening it shows the same list.
import { computed, signal } from "@preact/signals";
import { hasFontFamily, installedFontFamilies } from "../bridge/fonts";
import { hostBridge, type HostBridge } from "../bridge/hostBridge";
import { measuredFontCheck } from "./measuredFontCheck";

/** "none": nothing to check (no name, or the check could not tell). */
export type FontAvailability = "none" | "available" | "missing";

/** What the computer tells about its fonts. */
export interface FontPlatform {
  /** Lists the installed family names; absent where there is no such query. */
  listFamilies?: () => Promise<unknown>;
  /** Whether a family can be drawn; rejects when that cannot be told. */
  isAvailable: (family: string) => Promise<boolean>;
}

/** The host knows the installed fonts; a plain page can only measure. */
export function fontPlatformOf(bridge: HostBridge): FontPlatform {
  if (!bridge.available) return { isAvailable: measuredFontCheck };
  return {
    listFamilies: () => installedFontFamilies(bridge),
    isAvailable: (family) => hasFontFamily(bridge, family),
  };
}

const collator = new Intl.Collator();

export class CustomFonts {
  readonly installed = signal<readonly string[]>([]);
  readonly loading = signal(false);
  readonly search = signal("");
  readonly availability = signal<FontAvailability>("none");
  /** The installed names that contain the search text, ignoring case. */
  readonly matching = computed(() => {
    const needle = this.search.value.toLowerCase();
    return this.installed.value.filter((name) => name.toLowerCase().includes(needle));
  });
  private listed = false;
  // Only the latest check may set the result: answers can arrive out of order while typing.
  private checks = 0;

  constructor(private readonly platform: FontPlatform) {}

  /** Whether the computer offers a list of its fonts (otherwise the name is typed). */
  get canList(): boolean {
    return this.platform.listFamilies !== undefined;
  }

  /** Whether a list was ever asked for; a failed or empty one counts. */
  get listedOnce(): boolean {
    return this.listed;
  }

  /** Lists the installed families anew: each name once, sorted for the user's language. */
  async load(): Promise<void> {
    const list = this.platform.listFamilies;
    if (!list || this.loading.value) return;
    this.loading.value = true;
    let names: string[] = [];
    try {
      const listed = await list();
      // A failed or malformed answer leaves the list empty; the refresh button asks again.
      if (Array.isArray(listed)) {
        names = [...new Set(listed.filter((name): name is string => typeof name === "string"))];
      }
    } catch {
      names = [];
    }
    names.sort(collator.compare);
    this.installed.value = names;
    this.listed = true;
    this.loading.value = false;
  }

  /** "Custom" was chosen: a list that is already there is kept. */
  async loadIfEmpty(): Promise<void> {
    if (this.installed.value.length === 0) await this.load();
  }

  async check(name: string): Promise<void> {
    const check = ++this.checks;
    if (name === "") {
      this.availability.value = "none";
      return;
    }
    let result: FontAvailability;
    try {
      result = (await this.platform.isAvailable(name)) ? "available" : "missing";
    } catch {
      result = "none";
    }
    if (check === this.checks) this.availability.value = result;
  }

  /** A name picked from the installed list is drawable without asking. */
  picked(): void {
    this.checks++;
    this.availability.value = "available";
  }
}

/** The page's custom-font state. */
export const customFonts = new CustomFonts(fontPlatformOf(hostBridge));
