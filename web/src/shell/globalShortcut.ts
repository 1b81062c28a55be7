import { shellBridge } from "./bridge";
import { listen, type UnlistenFn } from "./event";

export const GLOBAL_SHORTCUT_EVENT = "shell://global-shortcut";

export type ShortcutState = "Pressed" | "Released";
export type ShortcutEvent = { shortcut: string; state: ShortcutState };

// One page-side listener per registered combination; the native side only knows the combination.
const handlers = new Map<string, UnlistenFn>();

/** Registers a key combination; the handler runs for each press and release of it. */
export async function register(shortcut: string, handler: (event: ShortcutEvent) => void): Promise<void> {
  await shellBridge().invoke("plugin:global-shortcut|register", { shortcut });
  handlers.get(shortcut)?.();
  const unlisten = await listen<ShortcutEvent>(GLOBAL_SHORTCUT_EVENT, ({ payload }) => {
    if (payload?.shortcut === shortcut) handler(payload);
  });
  handlers.set(shortcut, unlisten);
}

export async function unregister(shortcut: string): Promise<void> {
  handlers.get(shortcut)?.();
  handlers.delete(shortcut);
  await shellBridge().invoke("plugin:global-shortcut|unregister", { shortcut });
}
