import type { Bytes, RawInvokeOptions } from "@/shell/core";
import { loadCore } from "@/shell/modules";

export type { Bytes, RawInvokeOptions };

/**
 * Calls a native command through the shell's command module, loading the module on first use.
 * Callers ask `isNativeHost` first and choose their own fallback outside the shell; a rejection is
 * passed on untouched for the caller to handle.
 */
export async function callCommand<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
export async function callCommand<T = unknown>(cmd: string, body: Bytes, options?: RawInvokeOptions): Promise<T>;
export async function callCommand<T = unknown>(
  cmd: string,
  argsOrBody?: Record<string, unknown> | Bytes,
  options?: RawInvokeOptions,
): Promise<T> {
  const { invoke } = await loadCore();
  if (argsOrBody instanceof Uint8Array || argsOrBody instanceof ArrayBuffer) {
    return invoke<T>(cmd, argsOrBody, options);
  }
  return invoke<T>(cmd, argsOrBody);
}
