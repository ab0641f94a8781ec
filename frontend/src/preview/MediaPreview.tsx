import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { formatNumber } from "../i18n/format";
import { useTexts } from "../i18n/LocaleScope";
import { cssUrl } from "../style/cssUrl";
import { Icon } from "../ui/Icon";
import { fitInside } from "./fitInside";
import "./MediaPreview.css";

export interface PreviewMedia {
  key: string | number;
  kind: "image" | "video";
  src: string;
  width: number;
  height: number;
  alt: string;
  placeholders?: readonly string[] | undefined;
  /**
   * For a picture the engine may take as loaded when it was cut short: run once it has loaded, false
   * shows it failed. Given, the picture is fetched in CORS mode so that its pixels can be read; when
   * that load fails (the server gives no pixels of a format that may hold transparency) it is loaded
   * again plainly, and shown as it is when that succeeds.
   */
  checkWhole?: ((image: HTMLImageElement) => Promise<boolean>) | undefined;
}

export interface MediaPreviewProps {
  media: PreviewMedia;
  title: string;
  meta: string;
  position: number;
  count: number | null;
  hint: string;
  hasPrev: boolean;
  hasNext: boolean;
  onPrev: () => void;
  onNext: () => void;
  onClose: () => void;
  onContextMenu?: ((event: MouseEvent) => void) | undefined;
  actions?: ReactNode;
}

export function MediaPreview(props: MediaPreviewProps) {
  const { media, title, meta, position, count, hint, hasPrev, hasNext, onContextMenu, actions } = props;
  const t = useTexts();
  const dialog = useRef<HTMLDivElement>(null);
  const [area, setArea] = useState<HTMLDivElement | null>(null);
  const [areaSize, setAreaSize] = useState<{ width: number; height: number } | null>(null);
  // The key whose media failed to load; a new key starts afresh.
  const [failedKey, setFailedKey] = useState<string | number | null>(null);
  const failed = failedKey === media.key;
  // The key whose picture is loaded again without asking for its pixels.
  const [plainKey, setPlainKey] = useState<string | number | null>(null);
  const reads = media.checkWhole !== undefined && plainKey !== media.key;
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => dialog.current?.focus(), []);

  useEffect(() => {
    // Bubble phase: a context menu above the preview consumes Escape before this sees it.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.metaKey || event.ctrlKey || event.altKey) return;
      const p = latest.current;
      if (event.key === "Escape") p.onClose();
      else if (event.key === "ArrowLeft") {
        if (p.hasPrev) p.onPrev();
      } else if (event.key === "ArrowRight") {
        if (p.hasNext) p.onNext();
      } else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  useLayoutEffect(() => {
    if (!area) return;
    const measure = () => setAreaSize({ width: area.clientWidth, height: area.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    return () => observer.disconnect();
  }, [area]);

  const sized = media.width > 1 && media.height > 1 && areaSize !== null;
  const size = sized ? fitInside(media.width, media.height, areaSize.width, areaSize.height) : null;
  const style = {
    ...(size ? { width: size.width, height: size.height } : {}),
    ...(media.placeholders && media.placeholders.length > 0 ? { backgroundImage: media.placeholders.map(cssUrl).join(", ") } : {}),
  };
  const className = size ? "preview-media" : "preview-media is-contained";

  return (
    <div ref={dialog} className="preview" role="dialog" aria-modal="true" aria-label={t.preview.label(title)} tabIndex={-1}>
      <div className="preview-top">
        <div className="preview-heading">
          <div className="preview-title">{title}</div>
          <div className="preview-meta">{meta}</div>
        </div>
        <div className="preview-controls">
          <span className="preview-position">
            {formatNumber(position)}
            {count !== null && <span className="preview-count"> / {formatNumber(count)}</span>}
          </span>
          {actions}
          <button type="button" className="preview-button preview-close" aria-label={t.preview.close} title={t.preview.close} onClick={props.onClose}>
            <Icon icon="cross" size={16} strokeWidth={1.8} />
          </button>
        </div>
      </div>
      <div className="preview-stage">
        <div ref={setArea} className="preview-area">
          {failed ? (
            // The look a tile takes when its media failed, instead of the engine's broken-picture box.
            <span className="preview-failed" role="img" aria-label={media.alt} onContextMenu={onContextMenu}>
              <Icon icon="image" size={24} />
            </span>
          ) : media.kind === "video" ? (
            <video
              key={media.key}
              className={className}
              style={style}
              src={media.src}
              controls
              autoPlay
              loop
              playsInline
              onContextMenu={onContextMenu}
              onError={() => setFailedKey(media.key)}
            />
          ) : (
            <img
              key={reads ? media.key : `plain ${media.key}`}
              className={className}
              style={style}
              src={media.src}
              alt={media.alt}
              crossOrigin={reads ? "anonymous" : undefined}
              draggable={false}
              onContextMenu={onContextMenu}
              onLoad={(event) => {
                const { key, checkWhole } = media;
                if (!checkWhole || !reads) return;
                void checkWhole(event.currentTarget).then((whole) => {
                  if (!whole) setFailedKey(key);
                });
              }}
              onError={() => (reads ? setPlainKey(media.key) : setFailedKey(media.key))}
            />
          )}
        </div>
        <button type="button" className="preview-button preview-nav is-prev" aria-label={t.preview.previous} disabled={!hasPrev} onClick={props.onPrev}>
          <Icon icon="chevronLeft" size={20} strokeWidth={1.8} />
        </button>
        <button type="button" className="preview-button preview-nav is-next" aria-label={t.preview.next} disabled={!hasNext} onClick={props.onNext}>
          <Icon icon="chevronRight" size={20} strokeWidth={1.8} />
        </button>
      </div>
      <div className="preview-hint">{hint}</div>
    </div>
  );
}
