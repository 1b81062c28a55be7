/**
 * Calls `callback` at the next animation frame and answers a function that cancels it.
 *
 * Our web view paints no frames while its window is hidden (WebKitGTK stops rendering an unmapped
 * view), so a hidden document would never see `requestAnimationFrame` fire. There one frame is one
 * short timer instead: a window created hidden can then still finish its first layout and report
 * that it is ready to be shown.
 */
export function requestFrame(callback: () => void): () => void {
  if (document.visibilityState === "hidden") {
    const timer = setTimeout(callback, 16);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(() => callback());
  return () => cancelAnimationFrame(frame);
}

/** Calls `callback` two frames from now, once the layout of the next frame has been painted. */
export function requestSecondFrame(callback: () => void): () => void {
  let cancelSecond = () => {};
  const cancelFirst = requestFrame(() => {
    cancelSecond = requestFrame(callback);
  });
  return () => {
    cancelFirst();
    cancelSecond();
  };
}
