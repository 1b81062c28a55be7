/**
 * Calls `callback` at the next animation frame and answers a function that cancels it.
 *
 * Our web view paints no frames while its window is hidden (WebKitGTK stops rendering an unmapped
 * view), so a hidden document would never see `requestAnimationFrame` fire. There one frame is one
 * short timer instead: a window created hidden can then still finish its first layout and report
 * that it is ready to be shown. A document hidden while it waits for its frame switches to the
 * timer too, or a window hidden at that moment would wait for ever.
 */
export function requestFrame(callback: () => void): () => void {
  let cancelWait = () => {};
  const onVisibility = () => {
    if (document.visibilityState !== "hidden") return;
    cancelWait();
    waitForTimer();
  };
  const finish = () => {
    document.removeEventListener("visibilitychange", onVisibility);
    callback();
  };
  const waitForTimer = () => {
    document.removeEventListener("visibilitychange", onVisibility);
    const timer = setTimeout(finish, 16);
    cancelWait = () => clearTimeout(timer);
  };

  if (document.visibilityState === "hidden") {
    waitForTimer();
  } else {
    const frame = requestAnimationFrame(finish);
    cancelWait = () => cancelAnimationFrame(frame);
    document.addEventListener("visibilitychange", onVisibility);
  }
  return () => {
    document.removeEventListener("visibilitychange", onVisibility);
    cancelWait();
  };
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
