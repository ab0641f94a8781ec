import type { MainSection } from "../bridge/types";
import { useTexts } from "../i18n/LocaleScope";
import "../ui/Button.css";

export const sections: readonly MainSection[] = ["library", "civitai", "settings"];

export function SectionNav({ current, onNavigate }: { current: MainSection; onNavigate: (section: MainSection) => void }) {
  const texts = useTexts();
  const labels: Record<MainSection, string> = {
    library: texts.nav.library,
    civitai: "Civitai",
    settings: texts.nav.settings,
  };
  return (
    <nav className="toolbar-toggles section-nav" aria-label={texts.nav.label}>
      {sections.map((section) => (
        <button
          key={section}
          type="button"
          className="toolbar-toggle section-nav-button"
          aria-current={section === current ? "page" : undefined}
          onClick={() => onNavigate(section)}
        >
          {labels[section]}
        </button>
      ))}
    </nav>
  );
}
