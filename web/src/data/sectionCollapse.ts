"use client";

// Which sections are collapsed, per window and per page of sections ("ombrelute" is the main
// panel's), kept in session storage: a collapse lasts while the program runs, not across starts.

import { useCallback, useEffect, useState } from "react";

export const SECTION_COLLAPSE_STORAGE_KEY = "om_integrated_board_section_collapse";

type CollapseMap = Record<string, Record<string, boolean>>;

let movedOutOfLocalStorage = false;

function readMap(): CollapseMap {
  try {
    if (!movedOutOfLocalStorage) {
      // An older version kept the map in local storage, where it outlived the run.
      movedOutOfLocalStorage = true;
      window.localStorage.removeItem(SECTION_COLLAPSE_STORAGE_KEY);
    }
    const value: unknown = JSON.parse(window.sessionStorage.getItem(SECTION_COLLAPSE_STORAGE_KEY) ?? "{}");
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as CollapseMap) : {};
  } catch {
    return {};
  }
}

export function getIntegratedBoardSectionOpen(page: string, section: string, fallback = true): boolean {
  const stored = readMap()[page]?.[section];
  return typeof stored === "boolean" ? stored : fallback;
}

export function setIntegratedBoardSectionOpen(page: string, section: string, open: boolean): void {
  const map = readMap();
  const sections = map[page] !== null && typeof map[page] === "object" ? map[page] : {};
  map[page] = { ...sections, [section]: open };
  try {
    window.sessionStorage.setItem(SECTION_COLLAPSE_STORAGE_KEY, JSON.stringify(map));
  } catch {
    // A collapse that cannot be remembered still applies to this page.
  }
}

/** [open, set]: starts at the default, takes the stored value after mount, stores every change. */
export function useIntegratedBoardSectionOpen(page: string, section: string, fallback = true): [boolean, (open: boolean) => void] {
  const [open, setOpenState] = useState(fallback);
  useEffect(() => setOpenState(getIntegratedBoardSectionOpen(page, section, fallback)), [page, section, fallback]);
  const setOpen = useCallback(
    (next: boolean) => {
      setOpenState(next);
      setIntegratedBoardSectionOpen(page, section, next);
    },
    [page, section],
  );
  return [open, setOpen];
}
