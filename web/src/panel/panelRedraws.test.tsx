// The panel after it reports ready: the fade-in, the window's focus and showing, reloads or
// notices that find the stored data unchanged, and the handle's hover draw neither the body nor
// the tray section again (each such draw lands in the frames where the panel fades in); changed
// data still draws.

import { act, fireEvent, render } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { getDateKey } from "@/data/dateKeys";
import { TODOS_STORAGE_KEY, TRAYS_STORAGE_KEY, WIDGETS_STORAGE_KEY } from "@/data/shadowCopies";
import { notifyDataStorageChanged } from "@/data/storageChangeBus";
import { storedMemo } from "@/memos/testing/memos";
import { NotificationsUnreadProvider } from "@/diagnostics/NotificationsUnreadProvider";
import type { FakeHost } from "@/shell/testing/fakeHost";
import { leaf, tray } from "@/trays/testing/trays";
import { TraySyncProvider, useTraySync } from "@/trays/TraySyncProvider";
import { MainPanelRoot } from "./MainPanelRoot";
import { installPanelRootHost } from "./testing/panelRootHost";

const draws = vi.hoisted(() => ({ body: 0, trays: 0 }));

// The header is drawn once per draw of the body's board; the tray section stub reads the trays.
vi.mock("./header/PanelHeader", () => ({
  PanelHeader: () => {
    draws.body += 1;
    return null;
  },
}));
vi.mock("@/trays/PanelTraySection", () => ({
  PanelTraySection: () => {
    const { trays } = useTraySync();
    draws.trays += 1;
    return <div data-tray-count={trays.length} />;
  },
  PanelTraySectionDragPreview: () => null,
}));
vi.mock("next/navigation", () => ({ usePathname: () => "/" }));
vi.mock("@/core/perfLog/perfLogLine", async (original) => ({
  ...(await original<typeof import("@/core/perfLog/perfLogLine")>()),
  perfLogLine: () => undefined,
}));

MotionGlobalConfig.skipAnimations = true;

// Animation frames run when the test says; a cancelled one never runs.
const frames = new Map<number, FrameRequestCallback>();
let lastFrame = 0;
let host: FakeHost | null = null;

function runFrame() {
  const due = [...frames.values()];
  frames.clear();
  for (const callback of due) callback(0);
}

function nativeHost(): FakeHost {
  const fake = installPanelRootHost();
  fake.handle("plugin:window|outer_position", () => ({ x: 1000, y: 0 }));
  fake.handle("plugin:window|outer_size", () => ({ width: 361, height: 800 }));
  fake.handle("plugin:window|inner_size", () => ({ width: 361, height: 800 }));
  fake.handle("plugin:window|current_monitor", () => ({ position: { x: 0, y: 0 }, size: { width: 1361, height: 800 } }));
  fake.handle("plugin:window|set_ignore_cursor_events", () => null);
  return fake;
}

function panelOpacity(container: HTMLElement) {
  return (container.querySelector("[data-main-panel-root]") as HTMLElement).style.opacity;
}

/** Renders the panel inside the host and runs the handshake up to the frame that fades it in. */
async function renderUntilAnswered() {
  const today = getDateKey(new Date());
  localStorage.setItem(TODOS_STORAGE_KEY, JSON.stringify({ [today]: [{ id: "t", text: "task", completed: false, createdAt: 1, updatedAt: 1 }] }));
  localStorage.setItem(WIDGETS_STORAGE_KEY, JSON.stringify([storedMemo("m", { date: today })]));
  localStorage.setItem(TRAYS_STORAGE_KEY, JSON.stringify([tray("a", [leaf("x")], { dateKey: today })]));
  host = nativeHost();
  const view = render(
    <I18nProvider>
      <NotificationsUnreadProvider>
        <TraySyncProvider>
          <MainPanelRoot />
        </TraySyncProvider>
      </NotificationsUnreadProvider>
    </I18nProvider>,
  );
  await settle();
  // The ready root asks for its first frame (and one for the focus).
  await until(() => frames.size > 0);
  act(() => runFrame());
  act(() => runFrame());
  // The answer to ready asks for the frame that fades the panel in.
  await until(() => host!.callsOf("notify_webview_ready").length === 1 && frames.size > 0);
  await settle();
  return view;
}

/** Lets the answers of pending commands (the answer to ready, the handle's position) arrive. */
function settle() {
  return act(() => new Promise<void>((resolve) => setTimeout(resolve, 20)));
}

async function until(condition: () => boolean) {
  for (let waited = 0; !condition(); waited += 20) {
    if (waited > 5_000) throw new Error("the panel did not get there");
    await settle();
  }
}

/** The fade-in's frame, and what the handle's position asks on it. */
async function fadeIn() {
  act(() => runFrame());
  await settle();
}

function drawsSince(start: { body: number; trays: number }) {
  return { body: draws.body - start.body, trays: draws.trays - start.trays };
}

beforeEach(() => {
  frames.clear();
  draws.body = 0;
  draws.trays = 0;
  localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
    frames.set(++lastFrame, callback);
    return lastFrame;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => void frames.delete(id));
});

afterEach(() => {
  host?.uninstall();
  host = null;
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("the panel after it reports ready", () => {
  it("fades in without drawing the body again", async () => {
    const { container } = await renderUntilAnswered();
    const start = { ...draws };
    expect(panelOpacity(container)).toBe("0");
    await fadeIn();
    expect(panelOpacity(container)).toBe("1");
    expect(drawsSince(start)).toEqual({ body: 0, trays: 0 });
  });

  const unchanged: Array<[string, () => void]> = [
    ["the window gains the focus three times", () => [1, 2, 3].forEach(() => window.dispatchEvent(new Event("focus")))],
    ["the document becomes visible", () => document.dispatchEvent(new Event("visibilitychange"))],
    [
      "the storage event of each domain",
      () =>
        [TODOS_STORAGE_KEY, WIDGETS_STORAGE_KEY, TRAYS_STORAGE_KEY].forEach((key) =>
          window.dispatchEvent(new StorageEvent("storage", { key })),
        ),
    ],
    ["a notice naming every domain", () => notifyDataStorageChanged(["todos", "widgets", "trays"])],
    ["the pointer moves onto the handle of the open panel", () => fireEvent.mouseEnter(document.querySelector("[data-ombrelute-handle]")!)],
  ];
  it.each(unchanged)("draws nothing again when %s with the stored data unchanged", async (_, happen) => {
    await renderUntilAnswered();
    await fadeIn();
    const start = { ...draws };
    act(happen);
    // A tray notice is applied on the next frame.
    act(() => runFrame());
    expect(drawsSince(start)).toEqual({ body: 0, trays: 0 });
  });

  it("draws a reload that finds changed memos and trays", async () => {
    await renderUntilAnswered();
    await fadeIn();
    const today = getDateKey(new Date());
    localStorage.setItem(WIDGETS_STORAGE_KEY, JSON.stringify([storedMemo("m", { date: today, content: "changed" })]));
    localStorage.setItem(TRAYS_STORAGE_KEY, JSON.stringify([tray("a", [leaf("x")], { dateKey: today }), tray("b", [leaf("y")], { dateKey: today })]));
    const start = { ...draws };
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(drawsSince(start)).toEqual({ body: 1, trays: 1 });
    expect(document.querySelector("[data-tray-count]")).toHaveAttribute("data-tray-count", "2");
    expect(document.querySelector('[data-memo-card="m"] textarea, [data-memo-card="m"] [role="textbox"]')).toHaveValue("changed");
  });
});
