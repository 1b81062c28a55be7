"use client";

import { useCallback, useEffect, useId, useRef, useState } from "react";
import type {
  FormEvent,
  KeyboardEvent as ReactKeyboardEvent,
  MouseEvent as ReactMouseEvent,
  SyntheticEvent,
} from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "@/core/i18n/I18nProvider";

const FADE_MS = 200;

type ConfirmDialogProps = {
  message: string;
  onConfirm: () => void;
  onCancel: () => void;
  confirmText?: string;
};

const BUTTON_CLASS =
  "rounded-md border border-transparent px-3 py-1.5 text-sm outline-none focus:border-zinc-300 dark:focus:border-zinc-600";

/**
 * The modal question before destructive actions. The caller mounts it to ask and unmounts it on
 * the answer; confirming answers at once, cancelling answers after the fade-out. Each dialog
 * answers once, and no key press or click inside it reaches the caller's handlers.
 */
export default function ConfirmDialog({ message, onConfirm, onCancel, confirmText }: ConfirmDialogProps) {
  const { t } = useTranslation();
  const messageId = useId();
  const [shown, setShown] = useState(false);
  const [closing, setClosing] = useState(false);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  // Set by the first answer: a later Escape, press or Enter (even during the fade) answers nothing.
  const answeredRef = useRef(false);
  const fadeTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onCancelRef = useRef(onCancel);
  const onConfirmRef = useRef(onConfirm);
  useEffect(() => {
    onCancelRef.current = onCancel;
    onConfirmRef.current = onConfirm;
  }, [onCancel, onConfirm]);

  const cancel = useCallback(() => {
    if (answeredRef.current) return;
    answeredRef.current = true;
    setClosing(true);
    fadeTimerRef.current = setTimeout(() => {
      fadeTimerRef.current = null;
      onCancelRef.current();
    }, FADE_MS);
  }, []);

  const confirm = useCallback(() => {
    if (answeredRef.current) return;
    answeredRef.current = true;
    onConfirmRef.current();
  }, []);

  useEffect(() => {
    // The element that had the focus before the dialog gets it back when the dialog goes, and a
    // dialog that goes before its fade has ended answers nothing later.
    const before = document.activeElement;
    return () => {
      if (fadeTimerRef.current !== null) clearTimeout(fadeTimerRef.current);
      fadeTimerRef.current = null;
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  useEffect(() => {
    let second: number | null = null;
    const first = requestAnimationFrame(() => {
      setShown(true);
      second = requestAnimationFrame(() => {
        second = null;
        confirmRef.current?.focus();
      });
    });
    return () => {
      cancelAnimationFrame(first);
      if (second !== null) cancelAnimationFrame(second);
    };
  }, []);

  useEffect(() => {
    // Capture phase on the document, so the panel's and the selection's own Escape handling never
    // see the key while the dialog is open.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      cancel();
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, [cancel]);

  const onCardKeyDown = (event: ReactKeyboardEvent<HTMLFormElement>) => {
    const active = document.activeElement;
    const other = active === cancelRef.current ? confirmRef.current : cancelRef.current;
    // The arrows and Tab move between the two buttons only: the focus stays inside the dialog.
    if (event.key === "ArrowLeft" || event.key === "ArrowRight" || event.key === "Tab") {
      event.preventDefault();
      other?.focus();
    }
  };

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const active = document.activeElement;
    if (active instanceof Element && active.matches("input, textarea, [contenteditable='true']")) return;
    confirm();
  };

  const onOverlayMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    event.preventDefault();
    cancel();
  };

  // React carries events through the portal to the caller's own handlers; the dialog is the end
  // of their way.
  const stop = (event: SyntheticEvent) => event.stopPropagation();

  if (typeof document === "undefined") return null;
  return createPortal(
    <div
      data-multiselect-no-dismiss=""
      className={`fixed inset-0 z-[10003] flex items-center justify-center bg-black/30 transition-opacity duration-200 ${
        shown && !closing ? "opacity-100" : "opacity-0"
      }`}
      onMouseDownCapture={onOverlayMouseDown}
      onMouseDown={stop}
      onMouseUp={stop}
      onClick={stop}
      onDoubleClick={stop}
      onPointerDown={stop}
      onPointerUp={stop}
      onContextMenu={stop}
      onKeyDown={stop}
      onKeyUp={stop}
      onSubmit={stop}
    >
      <form
        role="dialog"
        aria-modal="true"
        aria-describedby={messageId}
        className="mx-4 w-full max-w-[320px] rounded-lg border border-gray-200 bg-white p-4 shadow-popover dark:border-zinc-600 dark:bg-zinc-800"
        onSubmit={onSubmit}
        onKeyDown={onCardKeyDown}
      >
        <p id={messageId} className="mb-4 whitespace-pre-line text-sm font-normal text-zinc-800 dark:text-zinc-200">{message}</p>
        <div className="flex flex-wrap justify-end gap-2">
          <button
            ref={cancelRef}
            type="button"
            className={`${BUTTON_CLASS} text-zinc-600 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-700`}
            onClick={cancel}
          >
            {t.cancel}
          </button>
          <button
            ref={confirmRef}
            type="submit"
            className={`${BUTTON_CLASS} text-red-500 hover:bg-red-50 dark:hover:bg-[rgba(255,200,200,0.15)]`}
          >
            {confirmText ?? t.delete}
          </button>
        </div>
      </form>
    </div>,
    document.body,
  );
}
