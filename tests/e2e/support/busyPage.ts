// A shown page kept busy: both pulses it has, the shortcut recorder's and an animation that runs
// forever, as the download bar's does.
import { waitUntil } from "./desktop";
import { type PageSession, pageHas } from "./webdriver";

/** Opens the General settings, starts a shortcut recording and an endless pulse. */
export async function startPulses(page: PageSession): Promise<void> {
  const settings = ".sidebar-btn[aria-label='Settings']";
  await waitUntil(() => pageHas(page, settings), 10_000, "the settings button");
  await page.execute(
    `document.querySelector("${settings}").click();
     [...document.querySelectorAll("[role=tab]")]
       .find((tab) => tab.textContent.trim() === "General").click();`,
  );
  await waitUntil(() => pageHas(page, ".shortcut-badge"), 5_000, "the shortcut badge");
  await page.execute(
    `document.querySelector(".shortcut-badge").click();
     const pulse = document.createElement("div");
     pulse.style.cssText = "position:fixed;inset:0;pointer-events:none";
     document.body.append(pulse);
     pulse.animate([{ opacity: 0.2 }, { opacity: 0.8 }],
                   { duration: 500, iterations: Infinity, direction: "alternate" });`,
  );
  await waitUntil(() => pageHas(page, ".shortcut-badge.recording"), 5_000, "the recording");
}
