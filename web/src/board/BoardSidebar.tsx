"use client";

import { ChevronDown, PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { useState, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "@/core/i18n/I18nProvider";
import type { SidebarBadgeCounts } from "./sidebarBadgeCounts";
import type { BoardViewId, SidebarGroupId } from "./boardViews";
import type { SidebarGroupsOpen } from "./sidebarGroups";

export type BoardSidebarProps = {
  view: string;
  onSelectView: (view: BoardViewId) => void;
  expanded: boolean;
  onExpandedChange: (expanded: boolean) => void;
  groups: SidebarGroupsOpen;
  onToggleGroup: (group: SidebarGroupId) => void;
  badges: SidebarBadgeCounts;
};

type TooltipPlace = { left: number; top: number };

/** Where a badge's tooltip stands: 8 px right of the badge's row, centred on it (viewport pixels). */
export function badgeTooltipPlace(row: Pick<DOMRect, "right" | "top" | "height">): TooltipPlace {
  return { left: row.right + 8, top: row.top + row.height / 2 };
}

function Badge({ count, tooltip }: { count: number; tooltip: string }) {
  const [place, setPlace] = useState<TooltipPlace | null>(null);
  if (count <= 0) return null;
  // The nav scrolls and the aside clips, so the tooltip is drawn in the body at a fixed place over the main area.
  const show = (event: MouseEvent<HTMLSpanElement>) => {
    const row = event.currentTarget.closest("button") ?? event.currentTarget;
    setPlace(badgeTooltipPlace(row.getBoundingClientRect()));
  };
  return (
    <span className="ml-auto" data-sidebar-badge="" onMouseEnter={show} onMouseLeave={() => setPlace(null)}>
      <span className="rounded-full bg-zinc-200/80 px-1.5 py-px text-[11px] font-medium tabular-nums text-zinc-600 dark:bg-zinc-700 dark:text-zinc-300">
        {count}
      </span>
      {place && typeof document !== "undefined"
        ? createPortal(
            <span
              role="tooltip"
              className="tooltip-hint-surface fixed z-[10003] -translate-y-1/2 whitespace-nowrap"
              style={{ left: place.left, top: place.top }}
            >
              {tooltip}
            </span>,
            document.body,
          )
        : null}
    </span>
  );
}

function Item({ active, onClick, children }: { active: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-current={active ? "page" : undefined}
      onClick={onClick}
      className={`flex h-8 w-full items-center gap-2 rounded-md px-2.5 text-left text-[13px] transition-colors ${
        active
          ? "bg-zinc-200/80 font-semibold text-zinc-900 dark:bg-zinc-700/80 dark:text-white"
          : "text-zinc-600 hover:bg-zinc-100 dark:text-zinc-300 dark:hover:bg-zinc-800"
      }`}
    >
      {children}
    </button>
  );
}

const Rule = () => <hr className="my-2 border-zinc-200 dark:border-zinc-700/80" />;

export function BoardSidebar({ view, onSelectView, expanded, onExpandedChange, groups, onToggleGroup, badges }: BoardSidebarProps) {
  const { t } = useTranslation();

  const group = (id: SidebarGroupId, label: string, items: Array<[BoardViewId, string, ReactNode?]>) => {
    const open = groups[id];
    const holdsActive = items.some(([itemView]) => itemView === view);
    return (
      <div>
        <button
          type="button"
          aria-expanded={open}
          onClick={() => onToggleGroup(id)}
          className={`flex h-7 w-full items-center gap-1 rounded-md px-2.5 text-left text-[11px] font-semibold tracking-wide uppercase transition-colors ${
            holdsActive && !open ? "bg-zinc-200/80 text-zinc-900 dark:bg-zinc-700/80 dark:text-white" : "text-zinc-400 hover:text-zinc-600 dark:text-zinc-500 dark:hover:text-zinc-300"
          }`}
        >
          {label}
          <ChevronDown size={13} className={`ml-auto transition-transform ${open ? "" : "-rotate-90"}`} />
        </button>
        {open ? (
          <div className="mt-0.5 space-y-0.5">
            {items.map(([itemView, itemLabel, badge]) => (
              <Item key={itemView} active={view === itemView} onClick={() => onSelectView(itemView)}>
                {itemLabel}
                {badge}
              </Item>
            ))}
          </div>
        ) : null}
      </div>
    );
  };

  if (!expanded) {
    return (
      <nav aria-label={t.integratedBoardSidebarNavLabel} className="flex h-full flex-col items-center pt-3">
        <button
          type="button"
          aria-label={t.integratedBoardSidebarExpand}
          title={t.integratedBoardSidebarExpand}
          onClick={() => onExpandedChange(true)}
          className="group relative flex h-7 w-7 items-center justify-center rounded-md hover:bg-zinc-200/70 focus-visible:bg-zinc-200/70 dark:hover:bg-zinc-700/70"
        >
          {/* eslint-disable-next-line @next/next/no-img-element -- a fixed 20 px icon of the static export */}
          <img src="/app-icon.png" alt="" aria-hidden draggable={false} width={20} height={20} className="group-hover:hidden group-focus-visible:hidden" />
          <PanelLeftOpen size={16} className="hidden text-zinc-600 group-hover:block group-focus-visible:block dark:text-zinc-300" />
        </button>
      </nav>
    );
  }

  return (
    <nav aria-label={t.integratedBoardSidebarNavLabel} className="flex h-full flex-col overflow-y-auto px-2 pt-3 pb-4">
      <div className="mb-3 flex items-center px-1">
        {/* eslint-disable-next-line @next/next/no-img-element -- a fixed 20 px icon of the static export */}
        <img src="/app-icon.png" alt="" aria-hidden draggable={false} width={20} height={20} />
        <button
          type="button"
          aria-label={t.integratedBoardSidebarCollapse}
          title={t.integratedBoardSidebarCollapse}
          onClick={() => onExpandedChange(false)}
          className="ml-auto flex h-7 w-7 items-center justify-center rounded-md text-zinc-500 hover:bg-zinc-200/70 dark:text-zinc-400 dark:hover:bg-zinc-700/70"
        >
          <PanelLeftClose size={16} />
        </button>
      </div>
      <div className="space-y-0.5">
        <Item active={view === "inbox"} onClick={() => onSelectView("inbox")}>
          {t.integratedBoardSidebarInbox}
          <Badge count={badges.inbox} tooltip={t.integratedBoardSidebarCountInboxTooltip} />
        </Item>
        <Item active={view === "today"} onClick={() => onSelectView("today")}>
          {t.integratedBoardSidebarToday}
          <Badge count={badges.planner} tooltip={t.integratedBoardSidebarCountPlannerTooltip} />
        </Item>
      </div>
      <Rule />
      {group("todos", t.integratedBoardSidebarGroupTodos, [
        ["todos-today", t.integratedBoardSidebarTodosToday, <Badge key="b" count={badges.todosToday} tooltip={t.integratedBoardSidebarCountTodosTodayTooltip} />],
        ["todos-upcoming", t.integratedBoardSidebarTodosUpcoming],
        ["todos-done", t.integratedBoardSidebarTodosDone],
      ])}
      <Rule />
      {group("notes", t.integratedBoardSidebarGroupNotes, [
        ["notes-recent", t.integratedBoardSidebarNotesRecent],
        ["notes-history", t.integratedBoardSidebarNotesHistory],
      ])}
      <Rule />
      {group("trays", t.integratedBoardSidebarGroupTrays, [
        ["trays-recent", t.integratedBoardSidebarTraysRecent],
        ["trays-history", t.integratedBoardSidebarTraysHistory],
      ])}
    </nav>
  );
}
