"use client";

import { Check, LoaderCircle, TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { appToastLines } from "./appToastLines";
import { APP_TOAST_EVENT, getAppToastState, noteToastDrawn, type AppToast } from "./toastState";

const ANCHOR_ID = "app-toast-root";
const FADE_MS = 200;

const KIND_CLASS: Record<AppToast["kind"], string> = {
  success: "text-emerald-600 dark:text-emerald-400",
  warning: "text-amber-700 dark:text-amber-400",
  progress: "text-zinc-700 dark:text-zinc-300",
};

function findAnchor(): HTMLElement | null {
  return typeof document === "undefined" ? null : document.getElementById(ANCHOR_ID);
}

function subscribeToToasts(onChange: () => void): () => void {
  window.addEventListener(APP_TOAST_EVENT, onChange);
  return () => window.removeEventListener(APP_TOAST_EVENT, onChange);
}

function noToastOnServer(): AppToast | null {
  return null;
}

function ToastIcon({ kind }: { kind: AppToast["kind"] }) {
  const common = { size: 14, strokeWidth: 2, "aria-hidden": true, className: "mt-0.5 shrink-0" } as const;
  if (kind === "success") return <Check {...common} />;
  if (kind === "warning") return <TriangleAlert {...common} />;
  return <LoaderCircle {...common} data-layer-motion="" className="mt-0.5 shrink-0 animate-spin" />;
}

/** Renders the window's current toast into its anchor, wherever the page has put the anchor. */
export default function AppToastsView() {
  const { t } = useTranslation();
  // Subscribed from the first render on: a toast raised before the view's effects run is not lost.
  const current = useSyncExternalStore(subscribeToToasts, getAppToastState, noToastOnServer);
  // The toast on screen: a cleared one stays through its fade-out.
  const [toast, setToast] = useState<AppToast | null>(current);
  const [visible, setVisible] = useState(current !== null);
  const [anchor, setAnchor] = useState<HTMLElement | null>(findAnchor);
  const anchorRef = useRef(anchor);

  useEffect(() => {
    // The panel and the board render the anchor late and may render it anew; this runs on every
    // change in the page, so it only checks the element it holds and looks the id up otherwise.
    const track = () => {
      const held = anchorRef.current;
      if (held && held.isConnected) return;
      const found = findAnchor();
      if (found !== held) {
        anchorRef.current = found;
        setAnchor(found);
      }
    };
    track();
    const observer = new MutationObserver(track);
    observer.observe(document.body, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (current) {
      setToast(current);
      const frame = requestAnimationFrame(() => setVisible(true));
      return () => cancelAnimationFrame(frame);
    }
    setVisible(false);
    const removal = setTimeout(() => setToast(null), FADE_MS);
    return () => clearTimeout(removal);
  }, [current]);

  useEffect(() => {
    if (!current || toast !== current || !anchor || !visible) return;
    // The frame that holds the toast has been sent once the frame after it begins.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => noteToastDrawn(current));
    });
    return () => cancelAnimationFrame(frame);
  }, [current, toast, anchor, visible]);

  if (!toast || !anchor) return null;
  const [first, second] = appToastLines(t, toast.message);
  // `data-layer-motion` (here and on the spinner): a fade the native side cuts where the compositor
  // runs on an emulated GPU, since there the first one held the page's frames.
  return createPortal(
    <div
      data-layer-motion=""
      role="status"
      aria-live="polite"
      className={`mt-2 flex max-w-[min(100%,300px)] items-start gap-2 rounded-lg border border-gray-200 bg-white px-3 py-2 shadow-popover transition-opacity duration-200 dark:border-zinc-600 dark:bg-[#1E1E1E] ${
        visible ? "opacity-100" : "opacity-0"
      } ${KIND_CLASS[toast.kind]}`}
    >
      <ToastIcon kind={toast.kind} />
      <p className="whitespace-pre-line text-sm font-normal leading-[1.4]">
        {first}
        {second !== undefined && (
          <>
            <br />
            {second}
          </>
        )}
      </p>
    </div>,
    anchor,
  );
}

export { AppToastsView };
