export const THEME_STORAGE_KEY = "ombrelute-theme";
export const DEFAULT_THEME = "light";
export const THEMES = ["light", "dark"];

/**
 * Whether the browser can put a stored theme name on the root element as a class. A name with
 * white space in it cannot be, and applying it would throw inside the theme provider and take the
 * whole page down with it.
 */
export function isUsableThemeName(value: string): boolean {
  return value.length > 0 && !/[\s]/.test(value);
}
