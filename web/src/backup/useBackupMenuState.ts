"use client";

import { useEffect, useMemo, useRef, useState } from "react";
import type { Dictionary } from "@/core/i18n/locales";
import type { BackupMenuControls, BackupProgressKind, StatusMessage } from "./backupMenuActions";
import type { PreparedImport } from "./importFlow";

/** A progress line shows only once an export or import has run this long. */
export const PROGRESS_DELAY_MS = 1000;

export type BackupProgress = { kind: BackupProgressKind; pct: number };

/**
 * What the more menu shows of an export or import (busy, the last message, the progress line, the
 * import waiting for confirmation) and the controls the flows drive it through. The flows read
 * the marks, not the state, so that a second click in the same tick sees the first.
 */
export function useBackupMenuState(t: Dictionary) {
  const [busy, setBusyState] = useState(false);
  const [status, setStatus] = useState<StatusMessage | null>(null);
  const [progress, setProgress] = useState<BackupProgress | null>(null);
  const [pending, setPendingState] = useState<PreparedImport | null>(null);
  const latestDictionary = useRef(t);
  useEffect(() => {
    latestDictionary.current = t;
  });

  const marks = useRef({ busy: false, confirming: false, closingMark: false, pending: null as PreparedImport | null, progressToken: null as object | null });

  const controls = useMemo<BackupMenuControls>(() => {
    const m = marks.current;
    return {
      dictionary: () => latestDictionary.current,
      isBusy: () => m.busy,
      setBusy: (value) => {
        m.busy = value;
        setBusyState(value);
      },
      isClosingMarked: () => m.closingMark,
      clearClosingMark: () => {
        m.closingMark = false;
      },
      setStatus,
      beginProgress: (kind) => {
        const token = {};
        m.progressToken = token;
        let pct = 0;
        let visible = false;
        const current = () => m.progressToken === token;
        const timer = setTimeout(() => {
          visible = true;
          if (current()) setProgress({ kind, pct });
        }, PROGRESS_DELAY_MS);
        return {
          update(fraction) {
            const next = Math.min(100, Math.max(0, Math.floor(100 * fraction)));
            if (next === pct) return;
            pct = next;
            if (visible && current()) setProgress({ kind, pct });
          },
          end() {
            clearTimeout(timer);
            if (!current()) return;
            m.progressToken = null;
            setProgress(null);
          },
        };
      },
      pending: () => m.pending,
      setPending: (prepared) => {
        m.pending = prepared;
        setPendingState(prepared);
      },
      isConfirming: () => m.confirming,
      setConfirming: (value) => {
        m.confirming = value;
      },
    };
  }, []);

  /** Every close of the menu marks it: the import's cancel signal. */
  const markClosing = () => {
    marks.current.closingMark = true;
  };

  return { controls, busy, status, setStatus, progress, pending, markClosing };
}
