// Whether completed todos are shown: one choice for every todo list, kept in local storage.

export const COMPLETED_EXPANDED_STORAGE_KEY = "ombrelute-completed-expanded";

export function loadCompletedExpanded(): boolean {
  try {
    return window.localStorage.getItem(COMPLETED_EXPANDED_STORAGE_KEY) === "true";
  } catch {
    return false;
  }
}

export function saveCompletedExpanded(open: boolean): void {
  try {
    window.localStorage.setItem(COMPLETED_EXPANDED_STORAGE_KEY, open ? "true" : "false");
  } catch {
    // The group still opens; it is only not remembered.
  }
}
