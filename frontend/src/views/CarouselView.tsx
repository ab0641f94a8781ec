import type { Settings } from "../bridge/types";

export interface CarouselViewProps {
  settings: Settings;
  mode: "window" | "desktop";
}

// The drifting columns arrive with their own change; until then the view is an empty surface.
export function CarouselView({ mode }: CarouselViewProps) {
  return <div className="page" data-view="carousel" data-mode={mode} />;
}
