"use client";

import { useEffect } from "react";

// A white panel that reports ready two frames after its first layout, as the program's panel does
// (timers while the window is hidden, where frames do not come).
const frame = (next: () => void) =>
  document.visibilityState === "hidden" ? setTimeout(next, 16) : requestAnimationFrame(next);

type ReadyHost = { webkit: { messageHandlers: { ombreluteReady: { postMessage(value: number): void } } } };

export default function Page() {
  useEffect(() => {
    frame(() => frame(() => (window as unknown as ReadyHost).webkit.messageHandlers.ombreluteReady.postMessage(0)));
  }, []);
  return <div style={{ margin: "160px 8px", height: 760, background: "#fff", borderRadius: 12 }}>Today</div>;
}
