"use client";

import { createContext, useContext, type ReactNode } from "react";

// True while one of the main panel's board sections is dragged: items then switch off their hover
// highlights, drop zones and drag handles.
const BoardSectionReorderDragContext = createContext(false);

export function BoardSectionReorderDragProvider({ active, children }: { active: boolean; children: ReactNode }) {
  return <BoardSectionReorderDragContext.Provider value={active}>{children}</BoardSectionReorderDragContext.Provider>;
}

export function useBoardSectionReorderDrag(): boolean {
  return useContext(BoardSectionReorderDragContext);
}
