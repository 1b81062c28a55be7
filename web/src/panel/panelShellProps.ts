import type { PanelDimensions } from "./panelDimensions";

/** What the panel root hands the panel shell: the open state, the box and the size callbacks. */
export type PanelShellProps = PanelDimensions & {
  isOpen: boolean;
  setIsOpen: (open: boolean) => void;
  onResize: (width: number, height: number, top: number) => void;
  onResizeStart: () => void;
  onResizeEnd: (width: number, height: number, top: number, event?: PointerEvent | MouseEvent) => void;
  onResetSize: () => void;
  onQuit: () => void;
  onExplicitClose: () => void;
  onPinnedChange: (pinned: boolean) => void;
};
