// The focus viewer's item views: a link opens only a web address (its content, its source, or the
// site a dropped shortcut names) and is named after its title; a photo shows its full image and
// opens a web source; a note turns into a text area, saves only a changed text, and saves it once
// on every way out.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { openExternalUrl } from "@/core/host/openExternalUrl";
import { flushPendingEdits } from "@/data/pendingEdits";
import { TrayFocusViewer } from "./TrayFocusViewer";
import { leaf } from "./testing/trays";
import type { TrayLeafNode } from "./trayTypes";

vi.mock("@/core/host/openExternalUrl", () => ({ openExternalUrl: vi.fn(async () => undefined) }));

const opened = vi.mocked(openExternalUrl);
beforeEach(() => opened.mockClear());

const shortcut = (text: string) => `data:application/octet-stream;base64,${btoa(text)}`;

// Korean unless a test asks for English: the names below are the Korean interface's.
function view(item: TrayLeafNode, onSaveText: (text: string) => void = () => undefined, locale: "ko" | "en" = "ko") {
  localStorage.setItem("ombrelute-locale", locale);
  return render(
    <I18nProvider>
      <TrayFocusViewer item={item} onSaveText={onSaveText} />
    </I18nProvider>,
  );
}

describe("the link view", () => {
  it.each<[string, Partial<TrayLeafNode>, string, string | null]>([
    ["a web address, titled by its link title", { content: "https://tide.example/tables", linkTitle: "Tide tables" }, "링크 열기: Tide tables", "https://tide.example/tables"],
    ["a web address without a title, named by its host", { content: "https://www.tide.example/a" }, "링크 열기: tide.example", "https://www.tide.example/a"],
    ["a script address with a web source: the source", { content: "javascript:alert(1)", sourceUrl: "https://source.example/page" }, "링크 열기: source.example", "https://source.example/page"],
    ["a script address alone: nothing opens", { content: "javascript:alert(1)" }, "링크 열기: javascript:alert(1)", null],
    ["a file address: nothing opens", { content: "file:///etc/passwd", linkTitle: "Local" }, "링크 열기: Local", null],
    [
      "a dropped shortcut file: the site it names, titled by the file name",
      { type: "file", fileName: "Harbour charts.url", content: shortcut("[InternetShortcut]\r\nURL=https://charts.example/harbour\r\n") },
      "링크 열기: Harbour charts",
      "https://charts.example/harbour",
    ],
  ])("%s", (_name, fields, name, expected) => {
    view(leaf("l", { type: "link", ...fields }));
    fireEvent.click(screen.getByRole("button", { name }));
    if (expected === null) expect(opened).not.toHaveBeenCalled();
    else expect(opened).toHaveBeenCalledWith(expected);
  });
});

describe("the photo view", () => {
  const photo = { type: "image" as const, content: "omasset:0123456789abcdef0123456789abcdef.png", asset: { mime: "image/png", bytes: 10, thumb: true } };

  it("shows the full image, not the thumbnail, and opens a web source from it", () => {
    const { container } = view(leaf("p", { ...photo, sourceUrl: "https://photos.example/harbour" }));
    expect(container.querySelector("img")?.getAttribute("src")).toMatch(/\/0123456789abcdef0123456789abcdef\.png$/);
    fireEvent.click(screen.getByRole("button", { name: "원본 열기" }));
    expect(opened).toHaveBeenCalledWith("https://photos.example/harbour");
  });

  it("names the photo and link buttons in the interface's language", () => {
    view(leaf("p", { ...photo, sourceUrl: "https://photos.example/harbour" }), undefined, "en");
    expect(screen.getByRole("button", { name: "Open original" })).toBeTruthy();
    view(leaf("l", { type: "link", content: "https://tide.example/tables", linkTitle: "Tide tables" }), undefined, "en");
    expect(screen.getByRole("button", { name: "Open link: Tide tables" })).toBeTruthy();
  });

  it("is only a picture when its source is not a web address", () => {
    view(leaf("p", { ...photo, sourceUrl: "javascript:alert(1)" }));
    expect(screen.queryByRole("button", { name: "원본 열기" })).toBeNull();
  });
});

describe("the note view", () => {
  it("edits in a text area and saves on leaving only when the text changed", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
    try {
      const onSave = vi.fn();
      const { container } = view(leaf("n", { content: "tide at six" }), onSave);
      const note = () => container.querySelector('[data-tray-focus-viewer="text"] [role="button"]')!;
      fireEvent.click(note());
      act(() => void vi.advanceTimersToNextFrame());
      act(() => void vi.advanceTimersToNextFrame());
      const area = container.querySelector("textarea")!;
      expect(document.activeElement).toBe(area);
      expect(area.selectionStart).toBe("tide at six".length);
      fireEvent.blur(area);
      expect(onSave).not.toHaveBeenCalled();

      fireEvent.keyDown(note(), { key: "Enter" });
      fireEvent.change(container.querySelector("textarea")!, { target: { value: "tide at seven" } });
      fireEvent.blur(container.querySelector("textarea")!);
      expect(onSave).toHaveBeenCalledExactlyOnceWith("tide at seven");
    } finally {
      vi.useRealTimers();
    }
  });

  // Every way out of a note being written saves it once, to this note; the text area keeps the
  // focus and stays mounted through all but the last two.
  it.each<[string, (area: HTMLElement, unmount: () => void) => void]>([
    ["blur", (area) => fireEvent.blur(area)],
    ["Escape (which also leaves focus mode)", (area) => fireEvent.keyDown(area, { key: "Escape" })],
    ["a flush (the panel closing, the board closed, a quit)", () => act(() => flushPendingEdits())],
    ["the window losing the focus", () => act(() => void window.dispatchEvent(new Event("blur")))],
    ["the page being left", () => act(() => void window.dispatchEvent(new Event("pagehide")))],
    ["the window being hidden", () => {
      const state = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
      state.mockRestore();
    }],
    ["the viewer going away (another item, focus mode left)", (_area, unmount) => unmount()],
    ["a flush, then the viewer going away", (_area, unmount) => {
      act(() => flushPendingEdits());
      unmount();
    }],
  ])("saves a note being written on %s", (way, leave) => {
    const onSave = vi.fn();
    const { container, unmount } = view(leaf("n", { content: "tide at six" }), onSave);
    fireEvent.click(container.querySelector('[data-tray-focus-viewer="text"] [role="button"]')!);
    const area = container.querySelector("textarea")!;
    fireEvent.change(area, { target: { value: `tide at seven, ${way}` } });
    leave(area, unmount);
    expect(onSave.mock.calls).toEqual([[`tide at seven, ${way}`]]);
    // Leaving the note afterwards stores nothing more.
    if (area.isConnected) fireEvent.blur(area);
    act(() => flushPendingEdits());
    expect(onSave.mock.calls).toEqual([[`tide at seven, ${way}`]]);
  });
});
