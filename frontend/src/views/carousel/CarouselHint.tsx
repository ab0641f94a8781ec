import { useEffect, useState } from "react";

export const hintShownMs = 6000;

/** Shown once for a while after the view opens, then fades out for good. */
export function CarouselHint({ text }: { text: string }) {
  const [leaving, setLeaving] = useState(false);
  useEffect(() => {
    const timer = window.setTimeout(() => setLeaving(true), hintShownMs);
    return () => window.clearTimeout(timer);
  }, []);
  return <div className={leaving ? "carousel-hint is-leaving" : "carousel-hint"}>{text}</div>;
}
