"use client";

// Which sections are open, per window and per page of sections ("ombrelute" is the main panel's,
// the others are the board's views): one map in session storage, so it lasts while the program
// runs and starts over with the next run.

import { useCallback, useEffect, useState } from "react";

export const SECTION_COLLAPSE_STORAGE_KEY = "om_integrated_board_section_collapse";

/** The pages whose sections are kept: the main panel's ("ombrelute") and each board view's. */
export const INTEGRATED_BOARD_PAGE_KEYS = [
  "ombrelute",
  "inbox",
  "today",
  "todos-today",
  "todos-upcoming",
  "todos-done",
  "notes-recent",
  "notes-history",
  "trays-recent",
  "trays-history",
] as const;

export type IntegratedBoardPageKey = (typeof INTEGRATED_BOARD_PAGE_KEYS)[number];

type SectionMap = Record<string, boolean>;
type CollapseStore = Record<string, SectionMap>;

let olderCopyRemoved = false;

/** Keeps the boolean members of each page's object; anything else reads as nothing stored. */
export function parseSectionCollapseStore(text: string | null): CollapseStore {
  let parsed: unknown = null;
  try {
    parsed = text === null ? null : JSON.parse(text);
  } catch {
    return {};
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return {};
  const store: CollapseStore = {};
  for (const [page, sections] of Object.entries(parsed as Record<string, unknown>)) {
    if (sections === null || typeof sections !== "object" || Array.isArray(sections)) continue;
    const map: SectionMap = {};
    for (const [section, open] of Object.entries(sections as Record<string, unknown>)) {
      if (typeof open === "boolean") map[section] = open;
    }
    store[page] = map;
  }
  return store;
}

function readStore(): CollapseStore {
  try {
    if (!olderCopyRemoved) {
      olderCopyRemoved = true;
      // An older version kept the map in local storage, where it outlived the run.
      localStorage.removeItem(SECTION_COLLAPSE_STORAGE_KEY);
    }
    return parseSectionCollapseStore(sessionStorage.getItem(SECTION_COLLAPSE_STORAGE_KEY));
  } catch {
    return {};
  }
}

function writeStore(store: CollapseStore): void {
  try {
    sessionStorage.setItem(SECTION_COLLAPSE_STORAGE_KEY, JSON.stringify(store));
  } catch {
    // A failed write only loses the open state for the next read.
  }
}

export function loadIntegratedBoardPageSections(page: IntegratedBoardPageKey): SectionMap {
  return { ...(readStore()[page] ?? {}) };
}

export function saveIntegratedBoardPageSections(page: IntegratedBoardPageKey, sections: SectionMap): void {
  const store = readStore();
  store[page] = { ...sections };
  writeStore(store);
}

export function getIntegratedBoardSectionOpen(page: IntegratedBoardPageKey, section: string, fallback = true): boolean {
  return readStore()[page]?.[section] ?? fallback;
}

export function setIntegratedBoardSectionOpen(page: IntegratedBoardPageKey, section: string, open: boolean): void {
  const store = readStore();
  store[page] = { ...(store[page] ?? {}), [section]: open };
  writeStore(store);
}

/** Starts at the default (so the first render matches the static page), takes the stored value after mount. */
export function useIntegratedBoardSectionOpen(
  page: IntegratedBoardPageKey,
  section: string,
  fallback = true,
): [boolean, (open: boolean) => void] {
  const [open, setOpen] = useState(fallback);
  useEffect(() => {
    setOpen(getIntegratedBoardSectionOpen(page, section, fallback));
  }, [page, section, fallback]);
  const set = useCallback(
    (next: boolean) => {
      setOpen(next);
      setIntegratedBoardSectionOpen(page, section, next);
    },
    [page, section],
  );
  return [open, set];
}

export type SectionMapAccess = {
  isSectionOpen: (key: string, fallback?: boolean) => boolean;
  toggleSection: (key: string, fallback?: boolean) => void;
  setSectionOpen: (key: string, open: boolean) => void;
};

/** For views whose sections come from data (one per day, month or group). */
export function useIntegratedBoardSectionMap(page: IntegratedBoardPageKey): SectionMapAccess {
  const [map, setMap] = useState<SectionMap>({});
  useEffect(() => {
    setMap(loadIntegratedBoardPageSections(page));
  }, [page]);
  const setSectionOpen = useCallback(
    (key: string, open: boolean) => {
      setMap((current) => ({ ...current, [key]: open }));
      setIntegratedBoardSectionOpen(page, key, open);
    },
    [page],
  );
  const isSectionOpen = useCallback((key: string, fallback = true) => map[key] ?? fallback, [map]);
  const toggleSection = useCallback(
    (key: string, fallback = true) => setSectionOpen(key, !(map[key] ?? fallback)),
    [map, setSectionOpen],
  );
  return { isSectionOpen, toggleSection, setSectionOpen };
}
