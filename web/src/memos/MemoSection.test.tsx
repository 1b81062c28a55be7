// Memo cards and the panel's memo section: typing saves after a pause unless the other window's
// newer edit came first, drops append after a blank line and save at once, the colour chips, the
// section's add button against the real widget store, and a drag's new order for the day.

import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { getPostItsForDateView } from "@/data/dateViews";
import { MultiSelectProvider } from "@/controls/selection/MultiSelectProvider";
import { storedMemo } from "@/memos/testing/memos";
import { useWidgetStore } from "@/memos/useWidgetStore";
import { isPostItWidget } from "@/memos/widgetRecords";
import type { PostItWidget } from "@/data/widgetTypes";
import { trackAddNote, trackNoteColorChange } from "@/diagnostics/analytics/analyticsEvents";
import { textTransfer } from "@/controls/testing/dropTransfer";
import MemoCard from "./MemoCard";
import MemoSection, { dayOrderAfterDrop } from "./MemoSection";
import { usePanelMemoOperations } from "./usePanelMemoOperations";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("@/diagnostics/analytics/analyticsEvents", async (original) => ({
  ...(await original<typeof import("@/diagnostics/analytics/analyticsEvents")>()),
  trackAddNote: vi.fn(),
  trackNoteColorChange: vi.fn(),
  trackPinToggle: vi.fn(),
}));

MotionGlobalConfig.skipAnimations = true;
vi.setConfig({ testTimeout: 20_000 });

const KEY = "2026-03-02";

beforeEach(() => window.localStorage.setItem(LOCALE_STORAGE_KEY, "en"));
afterEach(() => {
  window.localStorage.clear();
  vi.useRealTimers();
});

function Card({ memo, onUpdate, onColorChange }: { memo: PostItWidget; onUpdate: (id: string, text: string) => void; onColorChange?: () => void }) {
  return (
    <I18nProvider>
      <MemoCard memo={memo} onUpdate={onUpdate} onTogglePin={() => {}} onColorChange={onColorChange} />
    </I18nProvider>
  );
}

describe("memo card", () => {
  it("saves typing after a 150 ms pause", () => {
    vi.useFakeTimers();
    const onUpdate = vi.fn();
    render(<Card memo={storedMemo("m", { content: "" })} onUpdate={onUpdate} />);
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "hel" } });
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "hello" } });
    act(() => vi.advanceTimersByTime(149));
    expect(onUpdate).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onUpdate).toHaveBeenCalledExactlyOnceWith("m", "hello");
  });

  it("a newer edit from the other window within the pause wins over the typed text", () => {
    vi.useFakeTimers();
    const onUpdate = vi.fn();
    const memo = storedMemo("m", { content: "start" });
    const { rerender } = render(<Card memo={memo} onUpdate={onUpdate} />);
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "start, mine" } });
    act(() => vi.advanceTimersByTime(50));
    rerender(<Card memo={{ ...memo, content: "theirs", updated_at: "2099-01-01T00:00:00.000Z" }} onUpdate={onUpdate} />);
    act(() => vi.advanceTimersByTime(500));
    expect(onUpdate).not.toHaveBeenCalled();
    expect(screen.getByRole("textbox")).toHaveValue("theirs");
  });

  it.each([
    ["comes back before the next pause", (rerenderEcho: () => void) => {
      rerenderEcho();
      act(() => vi.advanceTimersByTime(150));
    }],
    ["comes back while the next save waits", (rerenderEcho: () => void) => {
      act(() => vi.advanceTimersByTime(149));
      rerenderEcho();
      act(() => vi.advanceTimersByTime(1));
    }],
  ])("its own save stamped later by the store keeps the keys typed since when it %s", (_when, echo) => {
    vi.useFakeTimers({ now: new Date("2026-03-02T10:00:00.000Z") });
    const onUpdate = vi.fn();
    const memo = storedMemo("m", { content: "", updated_at: "2026-03-01T00:00:00.000Z" });
    const { rerender } = render(<Card memo={memo} onUpdate={onUpdate} />);
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "eggs, brea" } });
    act(() => vi.advanceTimersByTime(150));
    expect(onUpdate).toHaveBeenLastCalledWith("m", "eggs, brea");
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "eggs, bread" } });
    echo(() => rerender(<Card memo={{ ...memo, content: "eggs, brea", updated_at: "2026-03-02T10:00:00.155Z" }} onUpdate={onUpdate} />));
    expect(screen.getByRole("textbox")).toHaveValue("eggs, bread");
    expect(onUpdate).toHaveBeenLastCalledWith("m", "eggs, bread");
  });

  it("a page's text dropped on an unfocused card goes after a blank line and saves at once", () => {
    const onUpdate = vi.fn();
    render(<Card memo={storedMemo("m", { content: "notes  " })} onUpdate={onUpdate} />);
    const card = document.querySelector("[data-memo-card]")!;
    fireEvent.drop(card, { dataTransfer: textTransfer({ "text/plain": "Read this", "text/uri-list": "https://example.com/a" }) });
    expect(onUpdate).toHaveBeenCalledExactlyOnceWith("m", "notes\n\nRead this\n\nhttps://example.com/a");
  });

  it("the colour chips: another colour is chosen, the current one does nothing", () => {
    const onColorChange = vi.fn();
    render(<Card memo={storedMemo("m", { color: "pink" })} onUpdate={() => {}} onColorChange={onColorChange} />);
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    fireEvent.click(screen.getByRole("button", { name: "Light pink" }));
    expect(onColorChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Sky blue" }));
    expect(onColorChange).toHaveBeenCalledExactlyOnceWith("m", "blue");
  });
});

function Section() {
  const store = useWidgetStore();
  const operations = usePanelMemoOperations(store, KEY);
  const memos = getPostItsForDateView(store.widgets.filter(isPostItWidget), KEY);
  return (
    <I18nProvider>
      <MultiSelectProvider>
        <MemoSection memos={memos} dateKey={KEY} operations={operations} exiting={{}} />
      </MultiSelectProvider>
    </I18nProvider>
  );
}

const stored = () => (JSON.parse(window.localStorage.getItem("om_widgets") ?? "[]") as PostItWidget[]).map((memo) => [memo.id, memo.date, memo.content, memo.color]);

describe("memo section", () => {
  it("adds an empty memo before the day's first, and saves colour changes with the store", async () => {
    window.localStorage.setItem("om_widgets", JSON.stringify([storedMemo("other", { date: "2026-03-01" }), storedMemo("a")]));
    render(<Section />);
    fireEvent.click(screen.getByRole("button", { name: "Add sticky note" }));
    expect(trackAddNote).toHaveBeenCalledWith("ombrelute");
    const rows = stored();
    expect(rows.map((row) => row[1])).toEqual(["2026-03-01", KEY, KEY]);
    expect(rows[1][2]).toBe("");
    expect(rows[2][0]).toBe("a");

    const card = document.querySelector<HTMLElement>('[data-memo-card="a"]')!;
    fireEvent.click(within(card).getByRole("button", { name: "More" }));
    fireEvent.click(screen.getByRole("button", { name: "Light pink" }));
    await waitFor(() => expect(stored()[2]).toEqual(["a", KEY, "a", "pink"]));
    expect(trackNoteColorChange).toHaveBeenCalledWith("pink");
  });

  it("a drag stores only the day's own order, beside pinned memos of other days", () => {
    const view = getPostItsForDateView(
      [storedMemo("pinned", { date: "2026-02-01", pinned: true }), storedMemo("a"), storedMemo("b"), storedMemo("c")],
      KEY,
    );
    expect(view.map((memo) => memo.id)).toEqual(["pinned", "a", "b", "c"]);
    expect(dayOrderAfterDrop(view, KEY, "c", "pinned")).toEqual(["c", "a", "b"]);
    expect(dayOrderAfterDrop(view, KEY, "a", "c")).toEqual(["b", "c", "a"]);
    expect(dayOrderAfterDrop(view, KEY, "a", "a")).toBeNull();
  });
});
