"use client";

// The "More" button of the board's title bar and the menu it opens.

import { Ellipsis } from "lucide-react";
import { useRef, useState } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { trackIntegratedBoardMoreOpen } from "@/diagnostics/analytics/analyticsEvents";
import { BoardMoreMenu } from "./BoardMoreMenu";

export type BoardMoreButtonProps = {
  className?: string;
  onOpenSettings: () => void;
  onOpenNotifications: () => void;
};

export function BoardMoreButton({ className, onOpenSettings, onOpenNotifications }: BoardMoreButtonProps) {
  const { t } = useTranslation();
  const anchorRef = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        ref={anchorRef}
        type="button"
        aria-label={t.more}
        title={t.more}
        aria-haspopup="menu"
        aria-expanded={open}
        data-board-more-button
        className={className}
        onClick={() => {
          if (open) return;
          trackIntegratedBoardMoreOpen();
          setOpen(true);
        }}
      >
        <Ellipsis size={16} aria-hidden />
      </button>
      <BoardMoreMenu
        anchorRef={anchorRef}
        isOpen={open}
        onClose={() => setOpen(false)}
        onOpenSettings={onOpenSettings}
        onOpenNotifications={onOpenNotifications}
      />
    </>
  );
}
