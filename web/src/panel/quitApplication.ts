"use client";

import { useEffect } from "react";
import { callCommand } from "@/core/host/command";
import { flushFileBackupsBeforeQuit } from "@/data/snapshotQueue";
import { flushPendingEdits } from "@/data/pendingEdits";
import { perfAction, perfFlushNow } from "@/core/perfLog/perfLogLine";

/**
 * What every way out of the program lets a page do first: what the editors hold goes to the
 * stores (and so into the snapshots sent next), the diagnostic lines are sent, and the queued
 * snapshots are sent and waited for (at most 1 s). Never rejects. A new step before quitting goes
 * here, so no way out misses it.
 */
export async function flushBeforeQuit(): Promise<void> {
  flushPendingEdits();
  perfFlushNow();
  await flushFileBackupsBeforeQuit();
}

/**
 * The page's own quit (the settings view's Quit, the header's X): note the action, flush, then ask
 * the native side to quit. Answers false when the quit command failed, for the caller's fallback.
 * Only for the native host.
 */
export async function quitApplication(action: string): Promise<boolean> {
  perfAction(action);
  await flushBeforeQuit();
  try {
    await callCommand("quit_application");
    return true;
  } catch {
    return false;
  }
}

/** Window event the native side dispatches into every page before a quit the page did not ask for. */
export const QUIT_FLUSH_EVENT = "ombrelute-quit-flush";

/**
 * Answers the native side's request before a quit from the notification-area menu or a window
 * close: flushes, then tells it with the request's token. Answers the listener's removal.
 */
export function listenForQuitFlush(): () => void {
  const onRequest = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    const token = detail !== null && typeof detail === "object" ? (detail as { token?: unknown }).token : undefined;
    if (typeof token !== "number" || !Number.isSafeInteger(token) || token < 0) return;
    void flushBeforeQuit()
      .then(() => callCommand("quit_flush_done", { token }))
      .catch(() => undefined);
  };
  window.addEventListener(QUIT_FLUSH_EVENT, onRequest);
  return () => window.removeEventListener(QUIT_FLUSH_EVENT, onRequest);
}

/** Keeps the quit flush answered while mounted; renders nothing. Every window mounts it. */
export function QuitFlushBridge() {
  useEffect(() => listenForQuitFlush(), []);
  return null;
}
