// The panel's tray section: a click on a tile opens its expansion under the tile's row and a
// second click or a press outside closes it; selecting a tray drops the selections of its items.

import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { MultiSelectProvider, useMultiSelect } from "@/controls/selection/MultiSelectProvider";
import TraySection from "./TraySection";
import { leaf, tray, traySectionProps } from "./testing/trays";
import { ingestTrayExternalDrop } from "./trayDropIntake";

vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: () => undefined }));
vi.mock("./trayDropIntake", () => ({ ingestTrayExternalDrop: vi.fn() }));

const trays = [tray("A", [leaf("a1"), leaf("a2")]), tray("B", [leaf("b1")]), tray("C", [leaf("c1")])];
const props = traySectionProps(trays);

let selection: ReturnType<typeof useMultiSelect>;
function SelectionSpy() {
  selection = useMultiSelect();
  return null;
}

function renderSection() {
  return render(
    <I18nProvider>
      <MultiSelectProvider>
        <SelectionSpy />
        <TraySection {...props} />
      </MultiSelectProvider>
    </I18nProvider>,
  );
}

const tile = (container: HTMLElement, id: string) => container.querySelector(`[data-tray-grid-item="${id}"]`)!;
const expansion = (container: HTMLElement) => container.querySelector("[data-today-tray-expansion]");

describe("TraySection", () => {
  it("opens a tile's expansion after its row and closes it on a second click or a press outside", () => {
    const { container } = renderSection();
    fireEvent.click(tile(container, "B"));
    expect(expansion(container)?.getAttribute("data-tray-id")).toBe("B");
    // B shares the first row with A: the panel comes after both, before C.
    const order = [...container.querySelectorAll("[data-tray-grid-item], [data-today-tray-expansion]")].map(
      (element) => element.getAttribute("data-tray-grid-item") ?? "panel",
    );
    expect(order).toEqual(["A", "B", "panel", "C"]);
    fireEvent.click(tile(container, "B"));
    expect(expansion(container)).toBeNull();
    fireEvent.click(tile(container, "A"));
    fireEvent.pointerDown(document.body);
    expect(expansion(container)).toBeNull();
  });

  it("clears a tray's item selections when the tray itself is selected", () => {
    const { container } = renderSection();
    fireEvent.click(tile(container, "A"));
    const toggles = () => container.querySelectorAll("[data-today-tray-expansion] [data-selection-toggle]");
    fireEvent.click(toggles()[0]);
    expect([...selection.selectedTrayItemIds]).toEqual(["a1"]);
    fireEvent.click(tile(container, "A").querySelector("[data-selection-toggle]")!);
    expect([...selection.selectedTrayIds]).toEqual(["A"]);
    expect(selection.selectedTrayItemIds.size).toBe(0);
    // An item of a selected tray cannot be toggled.
    expect(toggles()).toHaveLength(0);
  });

  it("hands files dropped on a tile to that tile's tray while another tray's panel is open", () => {
    const { container } = renderSection();
    fireEvent.click(tile(container, "A"));
    expect(expansion(container)?.getAttribute("data-tray-id")).toBe("A");
    const files = { types: ["Files"], files: [new File(["x"], "chart.png", { type: "image/png" })], dropEffect: "none" };
    const target = tile(container, "C").querySelector("[data-tray-tile]")!;
    fireEvent.dragEnter(target, { dataTransfer: files });
    fireEvent.drop(target, { dataTransfer: files });
    expect(vi.mocked(ingestTrayExternalDrop)).toHaveBeenCalledOnce();
    expect(vi.mocked(ingestTrayExternalDrop).mock.calls[0][1].id).toBe("C");
  });
  it("opens an empty tray's panel with the empty-tray text, and closes a panel whose tray loses its last item", () => {
    const withTrays = (list: typeof trays) => (
      <I18nProvider>
        <MultiSelectProvider>
          <TraySection {...props} trays={list} />
        </MultiSelectProvider>
      </I18nProvider>
    );
    const view = render(withTrays([tray("E", []), tray("F", [leaf("f1")])]));
    fireEvent.click(tile(view.container, "E"));
    expect(expansion(view.container)?.getAttribute("data-tray-id")).toBe("E");
    expect(expansion(view.container)?.textContent).toContain("This tray holds no items");
    // Still empty on the next render: it stays open; a second click closes it.
    view.rerender(withTrays([tray("E", []), tray("F", [leaf("f1")])]));
    expect(expansion(view.container)?.getAttribute("data-tray-id")).toBe("E");
    fireEvent.click(tile(view.container, "E"));
    expect(expansion(view.container)).toBeNull();

    fireEvent.click(tile(view.container, "F"));
    expect(expansion(view.container)?.getAttribute("data-tray-id")).toBe("F");
    view.rerender(withTrays([tray("E", []), tray("F", [])]));
    expect(expansion(view.container)).toBeNull();
  });
});
