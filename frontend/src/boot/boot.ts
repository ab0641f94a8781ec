import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { normalizeError } from "../bridge/callCommand";
import { appBoot } from "../bridge/commands";
import { applyLanguage, currentTexts, pickBrowserLanguage, resolveLocale } from "../i18n/texts";
import { keepSectionInAddress } from "../shell/sectionAddress";
import { PageBoundary } from "./PageBoundary";
import { RootView } from "./RootView";
import { applyTheme, resolveTheme, systemPrefersDark } from "./theme";

/** Runs once when the script has loaded. Resolves when the view is mounted or the failure shown. */
export async function boot(): Promise<void> {
  const root = document.getElementById("root");
  if (!root) return;
  // A start-up failure is reported before the settings are known: pick a language now.
  applyLanguage(pickBrowserLanguage(navigator.languages ?? []));
  const fail = (error: unknown) => {
    root.textContent = currentTexts().app.startFailed(normalizeError(error).message);
  };
  try {
    const payload = await appBoot();
    applyTheme(resolveTheme(payload.settings.theme, systemPrefersDark()));
    applyLanguage(resolveLocale(payload.settings.language, payload.systemLocale));
    // A section asked for now (a main window opened from the tray, or asked for while its page
    // loaded again) is newer than the one the address kept from before.
    if (payload.section) keepSectionInAddress(payload.section);
    // React renders after this call returns, so a view that throws while rendering never reaches
    // the catch below: the boundary mounts it again, and once it gives up the root's own error
    // handler shows the failure instead of leaving a blank window.
    createRoot(root, { onUncaughtError: fail }).render(
      createElement(PageBoundary, null, createElement(RootView, { payload })),
    );
  } catch (error) {
    fail(error);
  }
}
