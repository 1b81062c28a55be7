"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import type { FormEvent, KeyboardEvent as ReactKeyboardEvent, MouseEvent as ReactMouseEvent } from "react";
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
 * the answer; confirming answers at once, cancelling answers after the fade-out.
 */
export default function ConfirmDialog({ message, onConfirm, onCancel, confirmText }: ConfirmDialogProps) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  const [closing, setClosing] = useState(false);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const closingRef = useRef(false);
  const onCancelRef = useRef(onCancel);
  useEffect(() => {
    onCancelRef.current = onCancel;
  }, [onCancel]);

  const cancel = useCallback(() => {
    // A second Escape or press during the fade must not answer twice.
    if (closingRef.current) return;
    closingRef.current = true;
    setClosing(true);
    setTimeout(() => onCancelRef.current(), FADE_MS);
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
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    const active = document.activeElement;
    if (active === cancelRef.current) confirmRef.current?.focus();
    else if (active === confirmRef.current) cancelRef.current?.focus();
  };

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const active = document.activeElement;
    if (active instanceof Element && active.matches("input, textarea, [contenteditable='true']")) return;
    onConfirm();
  };

  const onOverlayMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    event.preventDefault();
    event.stopPropagation();
    cancel();
  };

  const stop = (event: ReactMouseEvent) => event.stopPropagation();

  if (typeof document === "undefined") return null;
  return createPortal(
    <div
      data-multiselect-no-dismiss=""
      className={`fixed inset-0 z-[10003] flex items-center justify-center bg-black/30 transition-opacity duration-200 ${
        shown && !closing ? "opacity-100" : "opacity-0"
      }`}
      onMouseDown={onOverlayMouseDown}
    >
      <form
        className="mx-4 w-full max-w-[320px] rounded-lg border border-gray-200 bg-white p-4 shadow-popover dark:border-zinc-600 dark:bg-zinc-800"
        onSubmit={onSubmit}
        onKeyDown={onCardKeyDown}
        onMouseDown={stop}
        onClick={stop}
      >
        <p className="mb-4 whitespace-pre-line text-sm font-normal text-zinc-800 dark:text-zinc-200">{message}</p>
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
