// The sidebar's count badges: hidden at 0; pointing at one shows its tooltip in the document body,
// fixed 8 px right of the badge's row and centred on it, so neither the sidebar's scroll area nor
// its clipping cuts it off.

import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { BoardSidebar } from "./BoardSidebar";

function renderSidebar() {
  return render(
    <I18nProvider>
      <div style={{ overflow: "hidden" }}>
        <BoardSidebar
          view="today"
          onSelectView={() => undefined}
          expanded
          onExpandedChange={() => undefined}
          groups={{ todos: true, notes: true, trays: true }}
          onToggleGroup={() => undefined}
          badges={{ inbox: 3, planner: 0, todosToday: 2 }}
        />
      </div>
    </I18nProvider>,
  );
}

describe("the sidebar's badges", () => {
  it.each([
    ["Inbox", "3", "Inbox items (tasks · notes · trays)"],
    ["Today", "2", "Tasks for today (pinned · today · overdue)"],
  ])("the %s badge's tooltip stands in the body beside its row", (rowText, count, tooltip) => {
    renderSidebar();
    const nav = screen.getByRole("navigation");
    const row = [...nav.querySelectorAll("button")].find((button) => button.textContent === `${rowText}${count}`)!;
    row.getBoundingClientRect = () => ({ left: 8, right: 272, top: 100, bottom: 132, width: 264, height: 32, x: 8, y: 100, toJSON: () => ({}) });
    const badge = row.querySelector("[data-sidebar-badge]")!;

    fireEvent.mouseEnter(badge);
    const tip = screen.getByRole("tooltip");
    expect(tip.textContent).toBe(tooltip);
    expect(nav.contains(tip)).toBe(false);
    expect(tip.parentElement).toBe(document.body);
    expect(tip.className).toContain("fixed");
    expect([tip.style.left, tip.style.top]).toEqual(["280px", "116px"]);

    fireEvent.mouseLeave(badge);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("shows no badge for a count of 0", () => {
    renderSidebar();
    const planner = [...screen.getByRole("navigation").querySelectorAll("button")].find((button) => button.textContent?.startsWith("Planner"))!;
    expect(planner.querySelector("[data-sidebar-badge]")).toBeNull();
  });
});
