import { shellBridge, type ShellEvent } from "./bridge";

export type { ShellEvent };
export type UnlistenFn = () => void;

/** Listens to an application event; events reach every window, so filtering is the caller's. */
export async function listen<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<UnlistenFn> {
  return shellBridge().listen(event, handler as (event: ShellEvent) => void);
}

/** Sends an application event to every window. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await shellBridge().invoke("plugin:event|emit", { event, payload: payload ?? null });
}
