"use client";

import { AppToastAnchor } from "@/core/toasts/AppToastAnchor";

export type PanelBodyProps = {
  /** The X of the header and of the settings and notices views: quits the program. */
  onExplicitClose: () => void;
  /** Back to the default size; disabled while a resize drag runs. */
  onResetSize: () => void;
  resetSizeDisabled: boolean;
};

/**
 * The panel body inside the shell's box: its scroll container and the toasts' anchor. The header,
 * views and sections come in here.
 */
// eslint-disable-next-line @typescript-eslint/no-unused-vars
export function PanelBody(_props: PanelBodyProps) {
  return (
    <div className="relative h-full w-full overflow-hidden rounded-2xl border border-black/10 bg-white shadow-xl dark:border-white/10 dark:bg-zinc-900">
      <div className="ombrelute-scroll h-full overflow-y-auto" />
      <AppToastAnchor />
    </div>
  );
}
