"use client";

import { useEffect, useState } from "react";
import { isNativeHost } from "@/core/host/isNativeHost";
import { loadWindow } from "@/shell/modules";

function attentionNow(): boolean {
  return document.visibilityState !== "hidden" && document.hasFocus();
}

/**
 * True while this page's window has the focus and is visible: from the page's own focus, blur and
 * visibility events and, in the program, the native window's focus events, which also arrive when
 * the focus moves to another program without the page noticing.
 */
export function useWindowAttention(): boolean {
  const [attention, setAttention] = useState(() => typeof document !== "undefined" && attentionNow());

  useEffect(() => {
    const update = () => setAttention(attentionNow());
    const onFocus = () => setAttention(document.visibilityState !== "hidden");
    const onBlur = () => setAttention(false);
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    document.addEventListener("visibilitychange", update);
    update();

    let gone = false;
    let unlisten: (() => void) | null = null;
    if (isNativeHost()) {
      loadWindow()
        .then(({ getCurrentWindow }) =>
          getCurrentWindow().onFocusChanged((focused) => {
            setAttention(focused && document.visibilityState !== "hidden");
          }),
        )
        .then((stop) => {
          if (gone) stop();
          else unlisten = stop;
        })
        .catch(() => {});
    }
    return () => {
      gone = true;
      unlisten?.();
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
      document.removeEventListener("visibilitychange", update);
    };
  }, []);

  return attention;
}
