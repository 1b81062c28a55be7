// The header class vocabulary of both windows: the panel's header and the integrated board's title
// bar draw their strips and icon buttons from these values.

import type { CSSProperties } from "react";

export const boardHeaderIconButtonClass =
  "flex items-center justify-center rounded-md transition-colors hover:bg-black/5 dark:hover:bg-white/10 min-h-[32px] min-w-[32px]";

export const boardTopHeaderClassName =
  "flex shrink-0 cursor-grab items-start justify-between overflow-visible bg-white px-1 active:cursor-grabbing dark:bg-[#121212]";

export const boardTopHeaderPaddingStyle: CSSProperties = { paddingTop: 2, paddingBottom: 0 };

/** Keeps a strip of buttons out of the window drag region around it. */
export const headerControlStripNoDragStyle = {
  appRegion: "no-drag",
  WebkitAppRegion: "no-drag",
} as CSSProperties;

export const boardTopHeaderIntegratedClassName =
  "flex shrink-0 cursor-grab items-start justify-between overflow-visible bg-white pl-1 pr-1 active:cursor-grabbing dark:bg-[#121212]";

export const boardTopHeaderIntegratedPaddingStyle: CSSProperties = { paddingTop: 2, paddingBottom: 2 };

export const boardIntegratedHeaderStripeClass = "relative z-[1] shrink-0 border-b border-zinc-200 dark:border-zinc-700";

export const boardIntegratedShellRootClass =
  "flex h-dvh min-h-dvh w-full min-w-0 flex-col overflow-hidden border border-zinc-200/50 bg-white dark:border-zinc-700/50 dark:bg-[#121212]";

export const boardIntegratedShellRoundedClass = "rounded-[6px]";

/**
 * The attributes that make an element a window drag region: the style rule's mark and the shell's
 * own, which starts the move. Only the pressed element's own mark counts, so put them on every
 * element that should drag, and never on a button.
 */
export const windowDragRegionAttributes = {
  "data-drag-region": "",
  "data-ombrelute-drag-region": "",
} as const;
