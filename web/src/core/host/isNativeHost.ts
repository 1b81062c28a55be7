/**
 * True when the page runs inside the program's shell. Only the presence of either injected global
 * counts, never its value, and the answer is not cached: tests and the development server may
 * add or remove the globals at any time.
 */
export function isNativeHost(): boolean {
  if (typeof window === "undefined") return false;
  return "__OMBRELUTE_IPC__" in window || "__OMBRELUTE__" in window;
}
