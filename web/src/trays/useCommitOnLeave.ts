import { useEffect } from "react";

/**
 * Runs `commit` when the editor goes away and when its page is hidden or left (a closed board
 * window stays mounted but hidden, and may never be shown again before the program quits).
 * `commit` must be stable and do nothing when there is nothing to save.
 */
export function useCommitOnLeave(commit: () => void): void {
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === "hidden") commit();
    };
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("pagehide", commit);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("pagehide", commit);
      commit();
    };
  }, [commit]);
}
