"use client";

import { ThemeProvider, useTheme as useProviderTheme } from "next-themes";
import { useCallback, useMemo } from "react";
import type { ComponentProps } from "react";
import { storageSetItem } from "@/core/storage/storage";
import { DEFAULT_THEME, THEME_STORAGE_KEY, THEMES, isUsableThemeName } from "./themeSettings";

type ThemeWrapperProps = ComponentProps<typeof ThemeProvider>;

let storageGuardInstalled = false;

function readStoredTheme(): string | null {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

/**
 * Keeps a theme name that cannot be a class name away from the theme provider, which would throw
 * while applying it. At start such a stored name is replaced by the default before the provider
 * reads it; one written later by the other window is handed on as the default instead. Runs once
 * per document, before the provider's first render, so its listener comes first.
 */
function guardStoredTheme(): void {
  if (storageGuardInstalled || typeof window === "undefined") return;
  storageGuardInstalled = true;
  const stored = readStoredTheme();
  if (stored && !isUsableThemeName(stored)) storageSetItem(THEME_STORAGE_KEY, DEFAULT_THEME);
  window.addEventListener(
    "storage",
    (event) => {
      if (event.key !== THEME_STORAGE_KEY || !event.newValue || isUsableThemeName(event.newValue)) return;
      event.stopImmediatePropagation();
      storageSetItem(THEME_STORAGE_KEY, DEFAULT_THEME);
      window.dispatchEvent(
        new StorageEvent("storage", {
          key: THEME_STORAGE_KEY,
          oldValue: event.oldValue,
          newValue: DEFAULT_THEME,
          storageArea: event.storageArea,
          url: event.url,
        }),
      );
    },
    { capture: true },
  );
}

/** The theme provider of every page: class on the root element, light by default, no system theme. */
export function ThemeWrapper({ children, ...rest }: ThemeWrapperProps) {
  guardStoredTheme();
  return (
    <ThemeProvider
      attribute="class"
      storageKey={THEME_STORAGE_KEY}
      defaultTheme={DEFAULT_THEME}
      themes={THEMES}
      enableSystem={false}
      enableColorScheme
      disableTransitionOnChange={false}
      {...rest}
    >
      {children}
    </ThemeProvider>
  );
}

export default ThemeWrapper;

/**
 * The theme context for components below the wrapper. A name that cannot be a class name is taken
 * as the default, since applying it would throw inside the provider.
 */
export function useTheme() {
  const context = useProviderTheme();
  const { setTheme } = context;
  const guardedSetTheme = useCallback<typeof setTheme>(
    (value) => {
      if (typeof value === "string") setTheme(isUsableThemeName(value) ? value : DEFAULT_THEME);
      else setTheme(value);
    },
    [setTheme],
  );
  return useMemo(() => ({ ...context, setTheme: guardedSetTheme }), [context, guardedSetTheme]);
}
