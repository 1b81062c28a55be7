import { act, fireEvent, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { useState } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { OmbreluteOpenProvider } from "../ombreluteOpen";
import DateNavigator, { CALENDAR_HOVER_OPEN_MS } from "./DateNavigator";
import { preloadCalendarPopover } from "./LazyCalendarPopover";

// The code loads outside the first bundle; loaded ahead, it draws at once, as after the panel's preload.
beforeAll(() => preloadCalendarPopover());

const tracked = vi.hoisted(() => ({ dates: [] as Date[], today: 0 }));
vi.mock("@/diagnostics/analytics/useAnalytics", () => ({
  useAnalytics: () => ({
    trackClickCalendarDate: (date: Date) => tracked.dates.push(date),
    trackClickGoToToday: () => {
      tracked.today += 1;
    },
  }),
}));

MotionGlobalConfig.skipAnimations = true;

// Whole rendered components with their first layout: on a machine busy with builds the first test of
// a file can pass the default five seconds.
vi.setConfig({ testTimeout: 20_000 });

function Harness({
  initial,
  panelOpen = true,
  signal,
  onClosed,
  pickEnds,
}: {
  initial: Date;
  panelOpen?: boolean;
  signal?: number;
  onClosed?: () => void;
  /** A pick's work ends when this settles (a move of the selection, say). */
  pickEnds?: Promise<void>;
}) {
  const [date, setDate] = useState(initial);
  return (
    <I18nProvider>
      <OmbreluteOpenProvider value={panelOpen}>
        <p data-testid="shown">{date.toDateString()}</p>
        <DateNavigator
          date={date}
          onPrev={() => setDate((d) => new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1))}
          onNext={() => setDate((d) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1))}
          onPick={async (picked) => {
            await pickEnds;
            setDate(picked);
          }}
          openCalendarSignal={signal}
          onCalendarClosed={onClosed}
        />
      </OmbreluteOpenProvider>
    </I18nProvider>
  );
}

const calendar = () => screen.queryByRole("dialog", { name: "Open calendar" });

async function flush() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2026, 11, 13, 9, 0) });
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  tracked.dates = [];
  tracked.today = 0;
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("DateNavigator", () => {
  it("steps days with its arrows", () => {
    render(<Harness initial={new Date(2026, 0, 31)} />);
    fireEvent.click(screen.getByRole("button", { name: "Next day" }));
    expect(screen.getByTestId("shown")).toHaveTextContent("Sun Feb 01 2026");
    fireEvent.click(screen.getByRole("button", { name: "Previous day" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous day" }));
    expect(screen.getByTestId("shown")).toHaveTextContent("Fri Jan 30 2026");
    expect(screen.getByRole("button", { name: "Open calendar" })).toHaveTextContent("Jan 30, 2026");
  });

  it("opens a preview only after hovering long enough, and a click pins it", async () => {
    render(<Harness initial={new Date(2026, 0, 31)} />);
    const label = screen.getByRole("button", { name: "Open calendar" });
    fireEvent.pointerEnter(label);
    await act(async () => vi.advanceTimersByTimeAsync(CALENDAR_HOVER_OPEN_MS - 20));
    fireEvent.pointerLeave(label);
    await flush();
    expect(calendar()).toBeNull();

    fireEvent.pointerEnter(label);
    await act(async () => vi.advanceTimersByTimeAsync(CALENDAR_HOVER_OPEN_MS));
    expect(calendar()).not.toBeNull();
    fireEvent.click(label);
    fireEvent.pointerLeave(label);
    await act(async () => vi.advanceTimersByTimeAsync(500));
    expect(calendar()).not.toBeNull();

    fireEvent.click(label);
    await flush();
    expect(calendar()).toBeNull();
  });

  it("moves from 31 January to February and picks a day of a neighbouring month", async () => {
    const onClosed = vi.fn();
    render(<Harness initial={new Date(2026, 0, 31)} onClosed={onClosed} />);
    fireEvent.click(screen.getByRole("button", { name: "Open calendar" }));
    const dialog = calendar()!;
    expect(dialog).toHaveTextContent("January 2026");
    const selected = screen.getByRole("button", { name: "Saturday, January 31st, 2026" });
    expect(selected).toHaveAttribute("aria-pressed", "true");

    fireEvent.click(screen.getByRole("button", { name: "Next month" }));
    expect(dialog).toHaveTextContent("February 2026");
    // March 2026 starts on a Sunday, so February's grid ends with its own last day; the leading
    // days of March's grid come from February.
    fireEvent.click(screen.getByRole("button", { name: "Next month" }));
    fireEvent.click(screen.getByRole("button", { name: "Saturday, April 4th, 2026" }));
    await flush();
    expect(screen.getByTestId("shown")).toHaveTextContent("Sat Apr 04 2026");
    expect(tracked.dates.map((d) => d.toDateString())).toEqual(["Sat Apr 04 2026"]);
    expect(calendar()).toBeNull();
    expect(onClosed).toHaveBeenCalledTimes(1);
  });

  // A pick's work can end late on a busy machine: after the user has closed the calendar and
  // opened it again. That opening stays until the user picks or closes it.
  it("a pick that ends late leaves a calendar opened again since open", async () => {
    let end = () => {};
    render(<Harness initial={new Date(2026, 11, 1)} pickEnds={new Promise<void>((resolve) => (end = resolve))} />);
    fireEvent.click(screen.getByRole("button", { name: "Open calendar" }));
    fireEvent.click(screen.getByRole("button", { name: "Sunday, December 20th, 2026" }));
    fireEvent.keyDown(document.body, { key: "Escape" });
    await flush();
    expect(calendar()).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Open calendar" }));
    expect(calendar()).not.toBeNull();

    await act(async () => end());
    await flush();
    expect(screen.getByTestId("shown")).toHaveTextContent("Sun Dec 20 2026");
    expect(calendar()).not.toBeNull();
  });

  it("marks today and goes back to it from the foot", async () => {
    render(<Harness initial={new Date(2026, 11, 1)} />);
    fireEvent.click(screen.getByRole("button", { name: "Open calendar" }));
    expect(screen.getByRole("button", { name: "Sunday, December 13th, 2026" })).toHaveAttribute("aria-current", "date");
    fireEvent.click(screen.getByRole("button", { name: "Today" }));
    await flush();
    expect(screen.getByTestId("shown")).toHaveTextContent("Sun Dec 13 2026");
    expect(tracked.today).toBe(1);
    expect(calendar()).toBeNull();
  });

  it("hides while the window is away and comes back in the same month; Escape and a click outside close it", async () => {
    render(<Harness initial={new Date(2026, 0, 31)} />);
    fireEvent.click(screen.getByRole("button", { name: "Open calendar" }));
    fireEvent.click(screen.getByRole("button", { name: "Next month" }));
    act(() => {
      window.dispatchEvent(new Event("blur"));
    });
    await flush();
    expect(calendar()).toBeNull();
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(calendar()).toHaveTextContent("February 2026");

    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    const later = vi.fn();
    window.addEventListener("keydown", later);
    act(() => {
      document.body.dispatchEvent(escape);
    });
    window.removeEventListener("keydown", later);
    await flush();
    expect(calendar()).toBeNull();
    expect(later).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Open calendar" }));
    expect(calendar()).toHaveTextContent("January 2026");
    fireEvent.mouseDown(screen.getByTestId("shown"));
    await flush();
    expect(calendar()).toBeNull();
  });

  it("opens pinned when the signal rises, and closes with the panel", async () => {
    const { rerender } = render(<Harness initial={new Date(2026, 0, 31)} signal={0} />);
    expect(calendar()).toBeNull();
    rerender(<Harness initial={new Date(2026, 0, 31)} signal={1} />);
    expect(calendar()).not.toBeNull();
    rerender(<Harness initial={new Date(2026, 0, 31)} signal={1} panelOpen={false} />);
    await flush();
    expect(calendar()).toBeNull();
    rerender(<Harness initial={new Date(2026, 0, 31)} signal={1} panelOpen />);
    await flush();
    expect(calendar()).toBeNull();
  });

  it("speaks Korean", () => {
    window.localStorage.setItem(LOCALE_STORAGE_KEY, "ko");
    render(<Harness initial={new Date(2026, 0, 5)} />);
    fireEvent.click(screen.getByRole("button", { name: "캘린더 열기" }));
    const dialog = screen.getByRole("dialog", { name: "캘린더 열기" });
    expect(dialog).toHaveTextContent("2026년 1월");
    expect(screen.getByRole("button", { name: "2026년 1월 5일 월요일" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "다음 달" })).toBeInTheDocument();
  });
});
