"use client";

import type { RefObject } from "react";
import { openIntegratedBoardWindow } from "@/controls/integratedBoardSession";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { trackTrayOpenIntegratedBoard } from "@/diagnostics/analytics/analyticsEvents";
import { TrayExpansionPanel } from "./TrayExpansionPanel";
import type { TrayAddItem } from "./trayDropIntake";
import type { TrayLeafEdits } from "./trayLeafEdits";
import type { Tray } from "./trayTypes";

/**
 * The open tray's items in the main panel, spanning both columns under its row, with the way to the
 * integrated board at its foot.
 */
export function PanelTrayExpansion(props: {
  panelRef: RefObject<HTMLDivElement | null>;
  tray: Tray;
  arrowLeft: number;
  onAddItem: TrayAddItem;
  leafEdits: TrayLeafEdits;
  fadingIds: ReadonlySet<string>;
  selectedTrayIds: ReadonlySet<string>;
  selectedTrayItemIds: ReadonlySet<string>;
  onToggleTrayItem: (itemId: string) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const { tray } = props;
  return (
    <div ref={props.panelRef} className="col-span-2 -mt-3">
      <TrayExpansionPanel
        tray={tray}
        arrowLeft={props.arrowLeft}
        onAddItem={props.onAddItem}
        {...props.leafEdits}
        fadingIds={props.fadingIds}
        selectedIds={props.selectedTrayItemIds}
        traySelected={props.selectedTrayIds.has(tray.id)}
        onToggleItemSelection={(id) => {
          if (!props.selectedTrayIds.has(tray.id)) props.onToggleTrayItem(id);
        }}
        onClose={props.onClose}
        footerHint={
          <button
            type="button"
            data-tray-open-board=""
            onClick={() => {
              trackTrayOpenIntegratedBoard();
              void openIntegratedBoardWindow("tray_widget");
            }}
            className="mt-3 block w-full text-center text-[12px] text-[#1D4ED8] hover:underline dark:text-blue-300"
          >
            {t.trayOpenInIntegratedBoardHint}
          </button>
        }
      />
    </div>
  );
}
