// The expansion panel: browse mode lists every item; with the focus viewer enabled a click
// focuses a note, photo or link, arrows move between them unless the user is typing, and the
// panel returns to browse mode when the focused item goes away. A bare link dropped on a note is
// not appended to it, nor anything while a backup import changes the data.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { trackTrayViewModeOpen } from "@/diagnostics/analytics/analyticsEvents";
import { TrayExpansionPanel } from "./TrayExpansionPanel";
import { leaf, tray } from "./testing/trays";
import { resolveTrayAutoFocusItemId } from "./trayFocusItems";
import { installFakeHost } from "@/shell/testing/fakeHost";
import type { Tray } from "./trayTypes";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("@/diagnostics/analytics/analyticsEvents", () => ({ trackTrayViewModeOpen: vi.fn() }));

const mode = (container: HTMLElement) => container.querySelector("[data-today-tray-expansion]")?.getAttribute("data-tray-panel-mode");

function Panel({ initial, onAppend }: { initial: Tray; onAppend?: () => void }) {
  const [current, setCurrent] = useState(initial);
  return (
    <I18nProvider>
      <button type="button" data-testid="drop-first" onClick={() => setCurrent({ ...current, items: current.items.slice(1) })} />
      <TrayExpansionPanel tray={current} arrowLeft={40} focusViewerEnabled onAppendToTextItem={onAppend} onUpdateTextItem={() => undefined} />
    </I18nProvider>
  );
}

/** The page's window hidden, as closing the board hides it. */
function hidePage() {
  const state = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
  document.dispatchEvent(new Event("visibilitychange"));
  state.mockRestore();
}

const click = (container: HTMLElement, id: string) => fireEvent.click(container.querySelector(`[data-tray-expansion-item="${id}"]`)!);

describe("TrayExpansionPanel", () => {
  it("counts one of one for a photo among files and offers no previous or next", () => {
    const photo = leaf("p", { type: "image", content: "omasset:0123456789abcdef0123456789abcdef.png" });
    const files = [leaf("f1", { type: "file", fileName: "a.pdf" }), leaf("f2", { type: "file", fileName: "b.zip" })];
    const { container } = render(<Panel initial={tray("T", [photo, ...files])} />);
    expect(mode(container)).toBe("browse");
    click(container, "f1");
    expect(mode(container)).toBe("browse");
    click(container, "p");
    expect(mode(container)).toBe("focus");
    expect(container.querySelector("[data-tray-focus-counter]")?.textContent).toBe("1 / 1");
    expect(screen.queryByLabelText("Previous item")).toBeNull();
    click(container, "p");
    expect(mode(container)).toBe("browse");
  });

  it("moves with the arrow keys and the wheel, but not while typing in the note", () => {
    const notes = [leaf("a", { content: "first" }), leaf("b", { content: "second", order: 1 })];
    const { container } = render(<Panel initial={tray("N", notes)} />);
    vi.mocked(trackTrayViewModeOpen).mockClear();
    const focusedId = () => container.querySelector("[data-focused]")?.getAttribute("data-tray-expansion-item");
    click(container, "a");
    expect(screen.getByLabelText("Previous item")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByLabelText("Next item"));
    expect(focusedId()).toBe("b");
    expect(screen.getByLabelText("Next item")).toHaveProperty("disabled", true);
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(focusedId()).toBe("a");
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(focusedId()).toBe("b");
    expect(container.querySelector("[data-tray-focus-counter]")?.textContent).toBe("2 / 2");
    // Opening the viewer is recorded once, not each step inside it.
    expect(vi.mocked(trackTrayViewModeOpen).mock.calls).toEqual([["focus_mode"]]);
    // A wheel over the strip steps too; a mostly horizontal one does not.
    const strip = container.querySelector("[data-tray-focus-strip]")!;
    fireEvent.wheel(strip, { deltaY: -40, deltaX: 0 });
    expect(container.querySelector("[data-focused]")?.getAttribute("data-tray-expansion-item")).toBe("a");
    fireEvent.wheel(strip, { deltaY: 10, deltaX: 40 });
    expect(container.querySelector("[data-focused]")?.getAttribute("data-tray-expansion-item")).toBe("a");
    fireEvent.wheel(strip, { deltaY: 40, deltaX: 0 });
    fireEvent.click(container.querySelector('[data-tray-focus-viewer="text"] [role="button"]')!);
    const area = container.querySelector("textarea")!;
    fireEvent.keyDown(area, { key: "ArrowLeft" });
    expect(container.querySelector("[data-focused]")?.getAttribute("data-tray-expansion-item")).toBe("b");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(mode(container)).toBe("browse");
  });

  it("returns to browse mode when the focused item is deleted", () => {
    const { container } = render(<Panel initial={tray("D", [leaf("x"), leaf("y")])} />);
    click(container, "x");
    expect(mode(container)).toBe("focus");
    act(() => screen.getByTestId("drop-first").click());
    expect(mode(container)).toBe("browse");
  });

  it("appends dropped text to a note but not a bare link, taking the drag on its enter", () => {
    const onAppend = vi.fn();
    const { container } = render(<Panel initial={tray("A", [leaf("n", { content: "note" })])} onAppend={onAppend} />);
    const tile = container.querySelector('[data-tray-expansion-item="n"]')!;
    const transfer = (text: string) => ({ types: ["text/plain"], getData: (type: string) => (type === "text/plain" ? text : "") });
    const drop = (text: string) => fireEvent.drop(tile, { dataTransfer: transfer(text) });
    // The web view sends no drag-over to an element that let the enter pass: the note shows it
    // takes the text from the enter on.
    fireEvent.dragEnter(tile.firstElementChild ?? tile, { dataTransfer: transfer("more words") });
    expect(tile).toHaveAttribute("data-drag-over");
    drop("https://example.com/");
    expect(onAppend).not.toHaveBeenCalled();
    // While a backup import changes the data, the note takes nothing: the import replaces it.
    const host = installFakeHost();
    (window.__OMBRELUTE_IPC__ as { dropHold?: unknown }).dropHold = () => "import";
    try {
      expect(drop("more words")).toBe(true);
      expect(onAppend).not.toHaveBeenCalled();
    } finally {
      host.uninstall();
    }
    drop("more words");
    expect(onAppend).toHaveBeenCalledWith("A", "n", expect.objectContaining({ text: "more words" }));
  });

  // Every way out of a note being written in the focus viewer saves it, exactly once, to its note.
  it.each<[string, (view: { container: HTMLElement; area: HTMLTextAreaElement; closeTray: () => void; unmount: () => void }) => void]>([
    ["blur", ({ area }) => fireEvent.blur(area)],
    ["Escape, which leaves focus mode", ({ area }) => fireEvent.keyDown(area, { key: "Escape" })],
    ["the next item, without a blur", () => fireEvent.click(screen.getByLabelText("Next item"))],
    ["the tray closing", ({ closeTray }) => closeTray()],
    ["the whole view going away", ({ unmount }) => unmount()],
    ["the window being hidden (the board closed)", () => hidePage()],
  ])("saves a note typed in the focus viewer on %s", (way, leave) => {
    const onUpdate = vi.fn();
    function Host() {
      const [open, setOpen] = useState(true);
      return (
        <I18nProvider>
          <button type="button" data-testid="close-tray" onClick={() => setOpen(false)} />
          {open ? (
            <TrayExpansionPanel
              tray={tray("N", [leaf("a", { content: "first" }), leaf("b", { content: "second", order: 1 })])}
              arrowLeft={40}
              focusViewerEnabled
              onUpdateTextItem={onUpdate}
            />
          ) : null}
        </I18nProvider>
      );
    }
    const { container, unmount } = render(<Host />);
    click(container, "a");
    fireEvent.click(container.querySelector('[data-tray-focus-viewer="text"] [role="button"]')!);
    const area = container.querySelector("textarea")!;
    fireEvent.change(area, { target: { value: `tide ${way}` } });
    leave({ container, area, closeTray: () => act(() => screen.getByTestId("close-tray").click()), unmount });
    expect(onUpdate.mock.calls).toEqual([["N", "a", `tide ${way}`]]);
  });

  it("starts on the wanted item when it can be focused, else on the first that can", () => {
    const items = [leaf("f", { type: "file" }), leaf("t"), leaf("i", { type: "image" })];
    expect([resolveTrayAutoFocusItemId(items, "i"), resolveTrayAutoFocusItemId(items, "f"), resolveTrayAutoFocusItemId([items[0]], "f")]).toEqual([
      "i",
      "t",
      null,
    ]);
  });
});
