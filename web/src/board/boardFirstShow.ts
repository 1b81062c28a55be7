// The board page's own first show of its window: two frames after the page mounted, show the
// window and give it the focus, unless the window was put away in the meantime or is already up.
//
// A frame that waits while the document turns hidden fires on a short timer instead (see
// `requestFrame`), so without the checks below a board closed right after the opener had shown
// it would be shown again by this late step.

import { useEffect } from "react";
import { requestSecondFrame } from "@/core/frames";
import { loadWindow } from "@/shell/modules";
import { boardPutAwayCount } from "./boardWindowControls";

/** Starts the first show; the answer cancels it. */
export function showBoardWindowWhenPainted(): () => void {
  const putAwayAtStart = boardPutAwayCount();
  let cancelled = false;
  // Hidden by the page's own close or minimize, or by the window manager's close (which the page
  // only sees as its document turning hidden).
  const wanted = () => !cancelled && boardPutAwayCount() === putAwayAtStart;
  const onVisibility = () => {
    if (document.visibilityState === "hidden") cancelled = true;
  };
  document.addEventListener("visibilitychange", onVisibility);
  const cancelFrames = requestSecondFrame(() => {
    void loadWindow()
      .then(async ({ getCurrentWindow }) => {
        if (!wanted()) return;
        const board = getCurrentWindow();
        // Already up: the opener's raise showed and focused it before the page had painted. Showing
        // and focusing it again now would take the focus back from wherever the user went since.
        if (await board.isVisible().catch(() => false)) return;
        if (!wanted()) return;
        await board.show();
        if (wanted()) await board.setFocus().catch(() => undefined);
      })
      .catch(() => undefined)
      .finally(() => document.removeEventListener("visibilitychange", onVisibility));
  });
  return () => {
    cancelled = true;
    cancelFrames();
    document.removeEventListener("visibilitychange", onVisibility);
  };
}

/** Shows and focuses the board's own window two frames after the page mounted (native host only). */
export function useShowWindowWhenPainted(native: boolean): void {
  useEffect(() => (native ? showBoardWindowWhenPainted() : undefined), [native]);
}
