import { shellBridge } from "./bridge";
import { listen, type UnlistenFn } from "./event";

export type PhysicalPosition = { x: number; y: number };
export type PhysicalSize = { width: number; height: number };
/** A rectangle of a window in physical pixels from its outer top-left corner. */
export type WindowRect = { left: number; top: number; width: number; height: number };
export type Monitor = {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
};

// Window events reach every page as application events; each carries the label of the window it
// concerns so that a page can keep only its own.
export const WINDOW_MOVED_EVENT = "shell://window-moved";
export const WINDOW_RESIZED_EVENT = "shell://window-resized";
export const WINDOW_FOCUS_CHANGED_EVENT = "shell://window-focus-changed";

type LabelledPayload = { label: string };

/** One window of the program, addressed by its label. */
export class ShellWindow {
  constructor(readonly label: string) {}

  private call<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
    return shellBridge().invoke(`plugin:window|${op}`, { label: this.label, ...args }) as Promise<T>;
  }

  private async onLabelled<P extends LabelledPayload>(
    event: string,
    handler: (payload: P) => void,
  ): Promise<UnlistenFn> {
    return listen<P>(event, ({ payload }) => {
      if (payload && payload.label === this.label) handler(payload);
    });
  }

  show(): Promise<void> {
    return this.call("show");
  }
  hide(): Promise<void> {
    return this.call("hide");
  }
  setFocus(): Promise<void> {
    return this.call("set_focus");
  }
  maximize(): Promise<void> {
    return this.call("maximize");
  }
  unmaximize(): Promise<void> {
    return this.call("unmaximize");
  }
  minimize(): Promise<void> {
    return this.call("minimize");
  }
  unminimize(): Promise<void> {
    return this.call("unminimize");
  }
  close(): Promise<void> {
    return this.call("close");
  }
  destroy(): Promise<void> {
    return this.call("destroy");
  }
  startDragging(): Promise<void> {
    return this.call("start_dragging");
  }
  setDecorations(decorations: boolean): Promise<void> {
    return this.call("set_decorations", { value: decorations });
  }
  setShadow(enable: boolean): Promise<void> {
    return this.call("set_shadow", { value: enable });
  }
  setIgnoreCursorEvents(ignore: boolean): Promise<void> {
    return this.call("set_ignore_cursor_events", { value: ignore });
  }
  /**
   * Lets the mouse through the window everywhere except on `keep` (physical pixels from the window's
   * outer top-left corner), where the window goes on taking it. The window system routes the
   * clicks, so nothing has to follow the pointer.
   */
  setIgnoreCursorEventsExcept(keep: WindowRect): Promise<void> {
    return this.call("set_ignore_cursor_events", { value: true, except: keep });
  }

  outerPosition(): Promise<PhysicalPosition> {
    return this.call("outer_position");
  }
  innerPosition(): Promise<PhysicalPosition> {
    return this.call("inner_position");
  }
  outerSize(): Promise<PhysicalSize> {
    return this.call("outer_size");
  }
  innerSize(): Promise<PhysicalSize> {
    return this.call("inner_size");
  }
  scaleFactor(): Promise<number> {
    return this.call("scale_factor");
  }
  currentMonitor(): Promise<Monitor | null> {
    return this.call("current_monitor");
  }

  isMaximized(): Promise<boolean> {
    return this.call("is_maximized");
  }
  isMinimized(): Promise<boolean> {
    return this.call("is_minimized");
  }
  isVisible(): Promise<boolean> {
    return this.call("is_visible");
  }
  isFocused(): Promise<boolean> {
    return this.call("is_focused");
  }
  isDecorated(): Promise<boolean> {
    return this.call("is_decorated");
  }

  onMoved(handler: (position: PhysicalPosition) => void): Promise<UnlistenFn> {
    return this.onLabelled<LabelledPayload & PhysicalPosition>(WINDOW_MOVED_EVENT, ({ x, y }) =>
      handler({ x, y }),
    );
  }
  onResized(handler: (size: PhysicalSize) => void): Promise<UnlistenFn> {
    return this.onLabelled<LabelledPayload & PhysicalSize>(WINDOW_RESIZED_EVENT, ({ width, height }) =>
      handler({ width, height }),
    );
  }
  onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn> {
    return this.onLabelled<LabelledPayload & { focused: boolean }>(WINDOW_FOCUS_CHANGED_EVENT, ({ focused }) =>
      handler(focused),
    );
  }
}

/** The window that holds this page. */
export function getCurrentWindow(): ShellWindow {
  return new ShellWindow(shellBridge().metadata.currentWindow.label);
}

/** Any window by its label; the window need not exist yet (calls on a missing one reject). */
export function getWindowByLabel(label: string): ShellWindow {
  return new ShellWindow(label);
}

/** The labels of every window the program has open. */
export function getAllWindowLabels(): Promise<string[]> {
  return shellBridge().invoke("plugin:window|get_all_windows", {}) as Promise<string[]>;
}

/**
 * The cursor's position on the whole screen in physical pixels (the native command
 * `get_global_cursor_position`).
 */
export async function getGlobalCursorPosition(): Promise<PhysicalPosition> {
  const [x, y] = (await shellBridge().invoke("get_global_cursor_position", {})) as [number, number];
  return { x, y };
}
