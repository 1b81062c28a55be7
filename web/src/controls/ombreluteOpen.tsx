"use client";

import { createContext, useContext } from "react";

// Whether the main panel is open. Menus, popovers and the bulk bar close with the panel. Outside
// any provider (the integrated board, tests) it reads as open.
const OmbreluteOpenContext = createContext<boolean>(true);

export const OmbreluteOpenProvider = OmbreluteOpenContext.Provider;

export function useOmbreluteOpen(): boolean {
  return useContext(OmbreluteOpenContext);
}
