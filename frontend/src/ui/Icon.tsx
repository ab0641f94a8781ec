import {
  ChevronLeft,
  ChevronRight,
  Copy,
  Expand,
  ExternalLink,
  Folder,
  FolderOpen,
  FolderPlus,
  GalleryHorizontalEnd,
  Heart,
  Image,
  Play,
  Shrink,
  SlidersHorizontal,
  TriangleAlert,
  X,
  type LucideIcon,
} from "lucide-react";

const icons = {
  warning: TriangleAlert,
  chevronLeft: ChevronLeft,
  chevronRight: ChevronRight,
  cross: X,
  copy: Copy,
  heart: Heart,
  sliders: SlidersHorizontal,
  folder: Folder,
  folderAdd: FolderPlus,
  folderOpen: FolderOpen,
  expand: Expand,
  image: Image,
  gallery: GalleryHorizontalEnd,
  openExternal: ExternalLink,
  shrink: Shrink,
  play: Play,
} satisfies Record<string, LucideIcon>;

export type IconRole = keyof typeof icons;

export interface IconProps {
  icon: IconRole;
  size?: number;
  strokeWidth?: number;
  /** Filled with the current colour (a heart that is on). */
  filled?: boolean;
}

export function Icon({ icon, size = 18, strokeWidth = 1.6, filled = false }: IconProps) {
  const Drawing = icons[icon];
  return (
    <Drawing
      size={size}
      strokeWidth={strokeWidth}
      color="currentColor"
      fill={filled ? "currentColor" : "none"}
      aria-hidden="true"
      focusable="false"
      absoluteStrokeWidth={false}
    />
  );
}
