// The panel with 1,000 todos and 200 memos on one day, drawn in jsdom with the real components:
// the time from mounting the body to the day's lists drawn (open minus baseline), and the time
// from pressing Enter on a new task to its row drawn (add minus open). jsdom lays nothing out, so these measure the page's own work (React,
// the stores, the lists), not the web view's painting. Run: npx vitest bench --run src/panel
import { createElement } from "react";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { bench, describe } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { getDateKey } from "@/data/dateKeys";
import { NotificationsUnreadProvider } from "@/diagnostics/NotificationsUnreadProvider";
import { TraySyncProvider } from "@/trays/TraySyncProvider";
import { PanelBody } from "./PanelBody";

MotionGlobalConfig.skipAnimations = true;

const TODOS = 1_000;
const MEMOS = 200;
const KEY = getDateKey(new Date());
const TIME = "2026-12-13T08:00:00.000Z";

function seed(): void {
  window.localStorage.clear();
  window.localStorage.setItem("ombrelute-locale", "en");
  window.localStorage.setItem("ombrelute-completedAt-migration-v1", "1");
  const todos = Array.from({ length: TODOS }, (_, index) => ({
    id: `00000000-0000-4000-8000-${String(index).padStart(12, "0")}`,
    text: `할 일 ${index} — task number ${index}`,
    completed: index % 4 === 0,
    createdAt: 1_767_225_600_000 + index,
    updatedAt: 1_767_225_600_000 + index,
  }));
  window.localStorage.setItem("ombrelute-todos", JSON.stringify({ [KEY]: todos }));
  const memos = Array.from({ length: MEMOS }, (_, index) => ({
    id: `10000000-0000-4000-8000-${String(index).padStart(12, "0")}`,
    type: "postit",
    content: `메모 ${index}\nnote number ${index}`,
    date: KEY,
    createdAt: TIME,
    created_at: TIME,
    updated_at: TIME,
    x: 0,
    y: 0,
    z_index: 0,
    parent_id: null,
    color: ["yellow", "pink", "blue"][index % 3],
  }));
  window.localStorage.setItem("om_widgets", JSON.stringify(memos));
}

function mount(): void {
  render(
    createElement(I18nProvider, null, createElement(NotificationsUnreadProvider, null,
      createElement(TraySyncProvider, null,
        createElement(PanelBody, { onExplicitClose: () => {}, onResetSize: () => {}, resetSizeDisabled: false })))),
  );
}

const rows = () => document.querySelectorAll("[data-todo-row]").length;
const cards = () => document.querySelectorAll("[data-memo-card]").length;

// The bench runner has no per-iteration set-up, so each iteration first removes the previous
// panel and writes the data again; the first case measures only that, to be subtracted.
function fresh(): void {
  cleanup();
  seed();
}

function open(): void {
  fresh();
  mount();
  if (rows() !== TODOS || cards() !== MEMOS) throw new Error(`drawn ${rows()} rows and ${cards()} cards`);
}

const OPTIONS = { iterations: 10, warmupIterations: 2, time: 0, warmupTime: 0 };

describe(`panel body, ${TODOS} todos and ${MEMOS} memos on one day`, () => {
  bench("baseline: remove the previous panel and write the data", fresh, OPTIONS);

  bench("open: baseline + mount to the day's lists drawn", open, OPTIONS);

  bench(
    "add: open + Enter on a new task to its row drawn",
    () => {
      open();
      act(() => {
        fireEvent.click(document.querySelector("[data-todo-add]")!);
      });
      const input = document.querySelector<HTMLInputElement>("[data-todo-add-input]")!;
      act(() => {
        fireEvent.change(input, { target: { value: "one more task" } });
        fireEvent.keyDown(input, { key: "Enter" });
      });
      if (rows() !== TODOS + 1) throw new Error(`drawn ${rows()} rows`);
    },
    OPTIONS,
  );
});
