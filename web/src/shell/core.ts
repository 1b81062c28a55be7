import { shellBridge } from "./bridge";

export type Bytes = Uint8Array | ArrayBuffer;

/** Header values may be given as numbers; the bridge carries them as decimal text. */
export type RawHeaders = Record<string, string | number>;

export type RawInvokeOptions = { headers?: RawHeaders };

function headerText(headers: RawHeaders | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  if (!headers) return out;
  for (const [name, value] of Object.entries(headers)) {
    // String() of an integer never uses exponent notation below 1e21, which covers every offset
    // the bridge can carry.
    out[name] = typeof value === "number" ? String(value) : value;
  }
  return out;
}

function isBytes(value: unknown): value is Bytes {
  return value instanceof Uint8Array || value instanceof ArrayBuffer;
}

/**
 * Calls a native command: with a JSON object of arguments, or with a raw body and its headers.
 * The promise resolves with the decoded answer (an ArrayBuffer for a raw answer) and rejects with
 * the native error text.
 */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
export function invoke<T = unknown>(cmd: string, body: Bytes, options?: RawInvokeOptions): Promise<T>;
export function invoke<T = unknown>(
  cmd: string,
  argsOrBody?: Record<string, unknown> | Bytes,
  options?: RawInvokeOptions,
): Promise<T> {
  try {
    const ipc = shellBridge();
    if (isBytes(argsOrBody)) {
      return ipc.invoke(cmd, argsOrBody, { headers: headerText(options?.headers) }) as Promise<T>;
    }
    return ipc.invoke(cmd, argsOrBody ?? {}) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}
