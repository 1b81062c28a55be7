// Tray tiles: the pile's spread depends only on the ids, the tile shows the last five cards and a
// badge of all leaves, captions are kept to 80 characters, a drop reaches the tray even when the
// pile was drawn anew under the resting pointer, and every drop zone of a tray keeps its highlight
// while the drag's last move entered an element inside it; link cards fall back from one favicon service to
// the other and then to a globe for the rest of the page.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ReactNode } from "react";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { flushPendingEdits } from "@/data/pendingEdits";
import { installDropGuards } from "@/controls/contentDrop/dropGuards";
import { fireDrag, textTransfer } from "@/controls/testing/dropTransfer";
import { TrayContainer } from "./TrayContainer";
import { TrayExpansionPanel } from "./TrayExpansionPanel";
import { TrayLinkCard, TraySourcePill } from "./TrayLinkCard";
import { openExternalUrl } from "@/core/host/openExternalUrl";
import { leaf, stack, tray } from "./testing/trays";
import { fileCardExtension, paperCardTurn } from "./TrayLeafPaperCard";
import { getTrayStackSpreadPlacements, getTrayStackVisibleChildren } from "./trayStackLayout";
import type { TrayNode } from "./trayTypes";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("@/core/host/openExternalUrl", () => ({ openExternalUrl: vi.fn(async () => undefined) }));

const wrap = (children: ReactNode) => render(<I18nProvider>{children}</I18nProvider>);

describe("the pile", () => {
  const nodes = ["n1", "n2", "n3", "n4"].map((id, order) => leaf(id, { order, rotation: order === 3 ? 10 : 0 }));

  it("spreads by the ids alone: the same placements every time and in any given order", () => {
    const first = getTrayStackSpreadPlacements(nodes);
    expect(getTrayStackSpreadPlacements([...nodes].reverse())).toEqual(first);
    expect(first[0]).toMatchObject({ id: "n1", x: 0, y: 0 });
    const others = first.slice(1);
    expect(Math.abs(others.reduce((sum, p) => sum + p.x, 0))).toBeLessThan(1e-9);
    expect(Math.abs(others.reduce((sum, p) => sum + p.y, 0))).toBeLessThan(1e-9);
    for (const placement of first) {
      const stored = placement.id === "n4" ? 10 : 0;
      expect(placement.rotation - stored).toBeGreaterThanOrEqual(-3);
      expect(placement.rotation - stored).toBeLessThan(3);
    }
    expect(new Set(others.map((p) => p.x)).size).toBe(3);
  });

  it("keeps the last five by order and turns each card by its id's hash", () => {
    const many = Array.from({ length: 8 }, (_, order) => leaf(`m${order}`, { order }));
    const { visible, hiddenCount, top } = getTrayStackVisibleChildren([...many].reverse());
    expect(visible.map((node) => node.id)).toEqual(["m3", "m4", "m5", "m6", "m7"]);
    expect([hiddenCount, top?.id]).toEqual([3, "m7"]);
    expect(new Set(["a", "b", "c", "d", "e"].map(paperCardTurn))).toEqual(new Set([1, -1]));
    expect([fileCardExtension("report.final.PDF"), fileCardExtension("archive.longextension"), fileCardExtension("README")]).toEqual([
      "PDF",
      "LONGEX",
      "FILE",
    ]);
  });
});

describe("TrayContainer", () => {
  it("shows five cards and a badge of all eight leaves, stacks counted by their leaves", () => {
    const items = [...Array.from({ length: 6 }, (_, i) => leaf(`l${i}`)), stack("s", [leaf("s1"), leaf("s2", { order: 1 })])];
    const { container } = wrap(<TrayContainer tray={tray("T", items)} />);
    expect(container.querySelectorAll("[data-tray-pile-card]")).toHaveLength(5);
    expect(container.querySelector("[data-tray-count-badge]")?.textContent).toBe("8");
    // The stack shows as its top leaf.
    expect(container.querySelector('[data-tray-pile-card="s2"]')).not.toBeNull();
  });

  it("invites a drop when empty and stores a 100-character caption as its first 80", () => {
    const onCaption = vi.fn();
    wrap(<TrayContainer tray={tray("E", [])} onUpdateTrayCaption={onCaption} />);
    expect(screen.getByText("Drop here")).toBeInTheDocument();
    const caption = screen.getByLabelText("Tray caption");
    fireEvent.change(caption, { target: { value: "x".repeat(100) } });
    fireEvent.blur(caption);
    expect(onCaption).toHaveBeenCalledWith("E", "x".repeat(80));
    onCaption.mockClear();
    wrap(<TrayContainer tray={tray("K", [leaf("k")], { caption: "keep" })} onUpdateTrayCaption={onCaption} />);
    fireEvent.blur(screen.getByDisplayValue("keep"));
    expect(onCaption).not.toHaveBeenCalled();
  });

  // Every way out of the caption saves what was typed, exactly once, to its own tray.
  it.each<[string, (field: HTMLElement, unmount: () => void) => void]>([
    ["Enter", (field) => fireEvent.keyDown(field, { key: "Enter" })],
    ["Escape", (field) => fireEvent.keyDown(field, { key: "Escape" })],
    ["blur", (field) => fireEvent.blur(field)],
    ["the tile going away (day change, collapsed section)", (_field, unmount) => unmount()],
    // The field keeps the focus and stays mounted through these.
    ["a flush (the panel closing, the board closed, a quit)", () => act(() => flushPendingEdits())],
    ["the window losing the focus", () => act(() => void window.dispatchEvent(new Event("blur")))],
    ["the page being left", () => act(() => void window.dispatchEvent(new Event("pagehide")))],
    ["the window being hidden", () => {
      const state = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
      state.mockRestore();
    }],
    ["a flush, then the tile going away", (_field, unmount) => {
      act(() => flushPendingEdits());
      unmount();
    }],
    ["Escape, then the tile going away", (field, unmount) => {
      fireEvent.keyDown(field, { key: "Escape" });
      unmount();
    }],
  ])("saves a typed caption on %s", (way, leave) => {
    const onCaption = vi.fn();
    const { unmount } = wrap(<TrayContainer tray={tray("C", [leaf("c")], { caption: "old" })} onUpdateTrayCaption={onCaption} />);
    const field = screen.getByLabelText("Tray caption");
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: `  harbour ${way}  ` } });
    leave(field, unmount);
    expect(onCaption.mock.calls).toEqual([["C", `harbour ${way}`]]);
    // Leaving the field afterwards stores nothing more.
    if (field.isConnected) fireEvent.blur(field);
    act(() => flushPendingEdits());
    expect(onCaption.mock.calls).toEqual([["C", `harbour ${way}`]]);
  });

  it("saves what is typed after a flush too, and nothing once the tile is gone", () => {
    const onCaption = vi.fn();
    const { unmount } = wrap(<TrayContainer tray={tray("C", [leaf("c")], { caption: "old" })} onUpdateTrayCaption={onCaption} />);
    const field = screen.getByLabelText("Tray caption");
    fireEvent.change(field, { target: { value: "harbour" } });
    act(() => flushPendingEdits());
    fireEvent.change(field, { target: { value: "harbour trip" } });
    act(() => flushPendingEdits());
    unmount();
    act(() => flushPendingEdits());
    expect(onCaption.mock.calls).toEqual([["C", "harbour"], ["C", "harbour trip"]]);
  });

  it("keeps a caption being typed when the tray's caption changes elsewhere", () => {
    const onCaption = vi.fn();
    const { rerender } = wrap(<TrayContainer tray={tray("C", [leaf("c")], { caption: "old" })} onUpdateTrayCaption={onCaption} />);
    const field = screen.getByLabelText("Tray caption");
    fireEvent.change(field, { target: { value: "mine" } });
    rerender(
      <I18nProvider>
        <TrayContainer tray={tray("C", [leaf("c")], { caption: "theirs" })} onUpdateTrayCaption={onCaption} />
      </I18nProvider>,
    );
    expect(field).toHaveProperty("value", "mine");
    fireEvent.blur(field);
    expect(onCaption.mock.calls).toEqual([["C", "mine"]]);
  });

  // The web view hands a drop to the element that took the last drag-over, without looking again;
  // while the first of two drops adds items, the pile is drawn anew under the resting pointer.
  it.each<[string, string, TrayNode[], (tile: HTMLElement) => Element, TrayNode[]]>([
    [
      "a card that left the pile as a newer item came",
      "P",
      ["p0", "p1", "p2", "p3", "p4"].map((id, order) => leaf(id, { order })),
      (tile) => tile.querySelector('[data-tray-pile-card="p0"] span')!,
      ["p0", "p1", "p2", "p3", "p4", "p5"].map((id, order) => leaf(id, { order })),
    ],
    ["the empty tray's invitation, replaced by the first card", "E", [], () => screen.getByText("Drop here"), [leaf("e0")]],
  ])("hands the tray a drop that lands on %s", async (_, id, before, pick, after) => {
    const uninstall = installDropGuards(document);
    try {
      const onAddItem = vi.fn();
      const { container, rerender } = wrap(<TrayContainer tray={tray(id, before)} onAddItem={onAddItem} />);
      const target = pick(container.querySelector("[data-tray-tile]")!);
      const dt = { types: ["text/plain"], getData: (type: string) => (type === "text/plain" ? `note for ${id}` : ""), dropEffect: "none", files: [] };
      fireEvent.dragEnter(target, { dataTransfer: dt });
      fireEvent.dragOver(target, { dataTransfer: dt });
      rerender(
        <I18nProvider>
          <TrayContainer tray={tray(id, after)} onAddItem={onAddItem} />
        </I18nProvider>,
      );
      expect(target.isConnected).toBe(false);
      fireEvent.drop(target, { dataTransfer: dt });
      await vi.waitFor(() => expect(onAddItem).toHaveBeenCalledTimes(1));
      expect(onAddItem.mock.calls[0][0]).toBe(id);
      expect(onAddItem.mock.calls[0][1]).toMatchObject({ type: "text", content: `note for ${id}` });
    } finally {
      uninstall();
    }
  });

  it("shows a dropped shortcut file as a link card", () => {
    const shortcut = leaf("u", { type: "file", fileName: "Docs.url", content: `data:application/octet-stream;base64,${btoa("URL=https://docs.example/")}` });
    const { container } = wrap(<TrayContainer tray={tray("L", [shortcut])} />);
    expect(container.querySelector("[data-tray-link-card]")?.getAttribute("aria-label")).toBe("Docs");
    expect(container.querySelector("[data-tray-favicon]")?.getAttribute("src")).toBe("https://icons.duckduckgo.com/ip3/docs.example.ico");
  });
});

// The web view enters the inner element, then leaves the zone naming nothing; it says a drag left
// the window the same way, from the element it last entered.
describe("a tray's drop zones under a resting drag", () => {
  const notes = tray("Z", [leaf("n", { content: "note" })]);
  it.each<[string, () => void, string, string]>([
    ["the tile, entering its pile", () => wrap(<TrayContainer tray={notes} onAddItem={vi.fn()} />), "[data-tray-tile]", "[data-tray-pile-card] span"],
    [
      "the expansion panel, entering its empty words",
      () => wrap(<TrayExpansionPanel tray={tray("E", [])} arrowLeft={40} onAddItem={vi.fn()} />),
      "[data-today-tray-expansion]",
      "[data-today-tray-expansion] p",
    ],
    [
      "the expansion's note, entering its card",
      () => wrap(<TrayExpansionPanel tray={notes} arrowLeft={40} onAppendToTextItem={vi.fn()} />),
      '[data-tray-expansion-item="n"]',
      '[data-tray-expansion-item="n"] > *',
    ],
  ])("%s: highlighted until the drag leaves the window", (_, show, zoneSelector, innerSelector) => {
    show();
    const zone = document.querySelector(zoneSelector)!;
    const inner = document.querySelector(innerSelector)!;
    const text = textTransfer({ "text/plain": "more words" });
    fireDrag("dragenter", zone, text);
    fireDrag("dragenter", inner, text);
    fireDrag("dragleave", zone, text);
    expect(zone).toHaveAttribute("data-drag-over");
    fireDrag("dragleave", inner, text);
    expect(zone).not.toHaveAttribute("data-drag-over");
  });
});

describe("favicon tiers", () => {
  it("tries the second service after the first fails, then shows the globe, also for later cards of the host", () => {
    const item = leaf("k", { type: "link", content: "https://offline.example/page" });
    const { container, unmount } = wrap(<TrayLinkCard item={item} interactive={false} />);
    const icon = () => container.querySelector("[data-tray-favicon]")!;
    expect(icon().getAttribute("data-tray-favicon")).toBe("ddg");
    fireEvent.error(icon());
    expect(icon().getAttribute("src")).toBe("https://www.google.com/s2/favicons?domain=offline.example&sz=64");
    fireEvent.error(icon());
    expect(icon().getAttribute("data-tray-favicon")).toBe("globe");
    unmount();
    const later = wrap(<TrayLinkCard item={leaf("k2", { type: "link", content: "https://www.offline.example/other" })} interactive={false} />);
    expect(later.container.querySelector("[data-tray-favicon]")?.getAttribute("data-tray-favicon")).toBe("globe");
  });
});

describe("source pills", () => {
  it("open each of three sources on three clicks, moving on after each, and skip one without a web address", () => {
    const sources = [
      { url: "https://harbour.example/tides", linkTitle: "Tides" },
      { url: "javascript:alert(1)" },
      { url: "https://www.charts.example/north" },
      { url: "https://weather.example/" },
    ];
    wrap(<TraySourcePill sources={sources} />);
    const pill = () => document.querySelector("[data-tray-source-pill]")!;
    const seen: [string | null, string | null][] = [];
    for (let click = 0; click < 4; click += 1) {
      seen.push([pill().textContent, pill().getAttribute("aria-label")]);
      fireEvent.click(pill());
    }
    expect(seen).toEqual([
      ["harbour.example +2", "Tides (1/3)"],
      ["charts.example +2", "https://www.charts.example/north (2/3)"],
      ["weather.example +2", "https://weather.example/ (3/3)"],
      ["harbour.example +2", "Tides (1/3)"],
    ]);
    expect(vi.mocked(openExternalUrl).mock.calls.map(([url]) => url)).toEqual([
      "https://harbour.example/tides",
      "https://www.charts.example/north",
      "https://weather.example/",
      "https://harbour.example/tides",
    ]);
  });
});
