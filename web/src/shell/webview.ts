import { shellBridge } from "./bridge";
import { listen, type UnlistenFn } from "./event";

export const WINDOW_CREATED_EVENT = "shell://window-created";
export const WINDOW_CREATE_ERROR_EVENT = "shell://window-create-error";

/** Options of a new window with a web view; the shell reads what it knows and ignores the rest. */
export type WebviewWindowOptions = {
  url: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  x?: number;
  y?: number;
  resizable?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  shadow?: boolean;
  visible?: boolean;
  focus?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  devtools?: boolean;
  [option: string]: unknown;
};

/** The label of the web view that holds this page (each window holds one, of the same label). */
export function getCurrentWebviewLabel(): string {
  return shellBridge().metadata.currentWindow.label;
}

/**
 * Asks the shell for a new window. The request is answered at once; whether the window came up
 * is told afterwards by the creation or creation-error event for its label.
 */
export async function createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<void> {
  await shellBridge().invoke("plugin:webview|create_webview_window", { options: { label, ...options } });
}

export function onWindowCreated(label: string, handler: () => void): Promise<UnlistenFn> {
  return listen<{ label: string }>(WINDOW_CREATED_EVENT, ({ payload }) => {
    if (payload?.label === label) handler();
  });
}

export function onWindowCreateError(label: string, handler: (error: string) => void): Promise<UnlistenFn> {
  return listen<{ label: string; error?: string }>(WINDOW_CREATE_ERROR_EVENT, ({ payload }) => {
    if (payload?.label === label) handler(payload.error ?? "");
  });
}
