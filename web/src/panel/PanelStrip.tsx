"use client";

import type { MouseEvent } from "react";
import type { PanelDimensions } from "./panelDimensions";
import { PanelBody } from "./PanelBody";
import { BODY_INSET, type usePanelResize } from "./usePanelResize";

const SLIDE_OUT_EXTRA = 50;

type PanelStripProps = {
  isOpen: boolean;
  /** The box as drawn: the live one during a resize. */
  shown: PanelDimensions;
  resize: ReturnType<typeof usePanelResize>;
  onLayerLeave: (event: MouseEvent) => void;
  onExplicitClose: () => void;
  onResetSize: () => void;
  onQuit: () => void;
};

/**
 * The strip at the right edge that holds the body box: the box slides in from the edge when open,
 * carries the resize grips, and during a left-edge drag shows the width being gained or lost.
 */
export function PanelStrip({ isOpen, shown, resize, onLayerLeave, onExplicitClose, onResetSize, onQuit }: PanelStripProps) {
  const dragging = resize.drag !== null;
  return (
    <div
      data-ombrelute-strip=""
      className="pointer-events-none fixed right-0 top-0 z-[9999] h-full bg-transparent"
      style={{ width: shown.width + 16, overflow: isOpen ? "hidden" : "visible" }}
    >
      <div
        data-ombrelute-layer=""
        className="absolute inset-0"
        style={{ pointerEvents: isOpen ? "auto" : "none" }}
        onMouseLeave={onLayerLeave}
      >
        {dragging && resize.drag?.edge === "left" ? (
          <>
            <div
              className="absolute bg-blue-200/40"
              style={{
                left: BODY_INSET + Math.min(0, shown.width - resize.drag.start.width),
                top: shown.top,
                height: shown.height,
                width: Math.abs(shown.width - resize.drag.start.width),
              }}
            />
            <div className="absolute left-0 top-0 h-full w-px bg-blue-500" />
          </>
        ) : null}
        <div
          data-ombrelute=""
          data-panel-body=""
          className={`absolute ${dragging ? "[&_*]:!transition-none" : ""}`}
          style={{
            left: BODY_INSET,
            top: shown.top,
            width: shown.width,
            height: shown.height,
            transform: isOpen ? "translateX(0)" : `translateX(${shown.width + SLIDE_OUT_EXTRA}px)`,
            opacity: isOpen ? 1 : 0,
            visibility: isOpen ? "visible" : "hidden",
            pointerEvents: isOpen ? "auto" : "none",
            transition: isOpen && !dragging ? "transform 150ms ease-out" : "none",
          }}
        >
          <PanelBody onExplicitClose={onExplicitClose} onResetSize={onResetSize} resetSizeDisabled={dragging} onQuit={onQuit} width={shown.width} />
          <div data-resize-grip="left" className="absolute left-0 top-0 h-full w-2 cursor-ew-resize" onMouseDown={(e) => resize.startResize("left", e)} />
          <div data-resize-grip="top" className="absolute left-0 top-0 h-2 w-full cursor-ns-resize" onMouseDown={(e) => resize.startResize("top", e)} />
          <div data-resize-grip="bottom" className="absolute bottom-0 left-0 h-2 w-full cursor-ns-resize" onMouseDown={(e) => resize.startResize("bottom", e)} />
        </div>
      </div>
    </div>
  );
}
