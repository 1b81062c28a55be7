import { act, fireEvent, render, screen } from "@testing-library/react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  clampTransformXToHorizontalBounds,
  createRestrictToTrayGridHorizontalBounds,
  mergeSortableDragCssTransition,
  restrictToVerticalAxis,
  trayGridRectRegistry,
} from "./sortableDrag";
import {
  mergeSortableDragLockStyle,
  sortableDragLockHeightFor,
  sortableDragLockWidthFor,
  type SortableDragLock,
} from "./useSortableDragLock";
import { useSortableListDrag } from "./useSortableListDrag";

// Whole rendered components with their first layout: on a machine busy with builds the first test of
// a file can pass the default five seconds.
vi.setConfig({ testTimeout: 20_000 });

describe("drag helpers", () => {
  it.each([
    [undefined, "box-shadow 200ms ease-out, filter 200ms ease-out, opacity 200ms ease-out"],
    ["transform 250ms ease", "transform 250ms ease, box-shadow 200ms ease-out, filter 200ms ease-out, opacity 200ms ease-out"],
  ])("transition of %j", (own, merged) => {
    expect(mergeSortableDragCssTransition(own)).toBe(merged);
  });

  it.each([
    { x: 50, expected: 30 }, // stopped at the right edge
    { x: -80, expected: -60 }, // stopped at the left edge
    { x: 10, expected: 10 },
  ])("clamps a shift of $x", ({ x, expected }) => {
    expect(clampTransformXToHorizontalBounds(x, { left: 100, right: 170 }, { left: 40, right: 200 })).toBe(expected);
  });

  it("keeps lists vertical and leaves a tray grid alone when a rect is unknown", () => {
    const transform = { x: 30, y: 12, scaleX: 1, scaleY: 1 };
    const args = { transform, active: { id: "a" } } as unknown as Parameters<typeof restrictToVerticalAxis>[0];
    expect(restrictToVerticalAxis(args)).toEqual({ ...transform, x: 0 });
    const unknown = createRestrictToTrayGridHorizontalBounds({ itemRect: () => null, containerRect: () => ({ left: 0, right: 10 }) });
    expect(unknown(args)).toEqual(transform);
    const known = createRestrictToTrayGridHorizontalBounds({
      itemRect: (id) => (id === "a" ? { left: 0, right: 50 } : null),
      containerRect: () => ({ left: 0, right: 60 }),
    });
    expect(known(args)).toEqual({ ...transform, x: 10 });
  });

  it("lets a grid's dragged tile reach the grid's edge: the tile is measured without its drag transform", () => {
    const rect = (left: number, width: number) => ({ x: left, y: 0, left, top: 0, right: left + width, bottom: 70, width, height: 70, toJSON: () => ({}) });
    // A tile whose place is 100..170, drawn 40 px to the right, with the transform as the browser computes it.
    const tile = document.createElement("div");
    tile.style.transform = "matrix(1, 0, 0, 1, 40, 0)";
    tile.style.transformOrigin = "35px 35px";
    tile.getBoundingClientRect = () => rect(140, 70);
    const grid = document.createElement("div");
    grid.getBoundingClientRect = () => rect(40, 220);
    const restrict = createRestrictToTrayGridHorizontalBounds(trayGridRectRegistry({ current: new Map([["a", tile]]) }, { current: grid }));
    const shifted = (x: number) =>
      restrict({ transform: { x, y: 5, scaleX: 1, scaleY: 1 }, active: { id: "a" } } as unknown as Parameters<typeof restrict>[0]).x;
    // From its place the tile may go 90 px to the right and 60 px to the left.
    expect([shifted(80), shifted(120), shifted(-100)]).toEqual([80, 90, -60]);
  });

  it.each<[string, SortableDragLock | null, string, number | undefined, number | undefined]>([
    ["a measured item", { id: "a", height: 40, width: 240 }, "a", 40, 240],
    ["another item", { id: "a", height: 40, width: 240 }, "b", undefined, undefined],
    ["a width-only lock", { id: "a", height: 0, width: 240 }, "a", undefined, 240],
    ["an item measured without a width", { id: "a", height: 40 }, "a", 40, undefined],
    ["sizes that are no sizes", { id: "a", height: -3, width: Number.NaN }, "a", undefined, undefined],
    ["no drag", null, "a", undefined, undefined],
  ])("locks only positive sizes of the dragged item: %s", (_name, lock, id, height, width) => {
    expect(sortableDragLockHeightFor(lock, id)).toBe(height);
    expect(sortableDragLockWidthFor(lock, id)).toBe(width);
  });

  it("merges the lock into the item's style", () => {
    expect(mergeSortableDragLockStyle({ color: "red" }, 40, undefined, true)).toEqual({
      color: "red",
      boxSizing: "border-box",
      height: 40,
      minHeight: 40,
      maxHeight: 40,
      flexShrink: 0,
      overflow: "hidden",
    });
    expect(mergeSortableDragLockStyle({}, undefined, 200, false)).toEqual({
      boxSizing: "border-box",
      width: 200,
      minWidth: 200,
      maxWidth: 200,
    });
  });
});

function Row({ id, lockHeight, onClick }: { id: string; lockHeight?: number; onClick: () => void }) {
  const { setNodeRef, attributes, listeners, transform, transition, isDragging } = useSortable({ id });
  const style = mergeSortableDragLockStyle(
    { transform: transform ? `translate(${transform.x}px, ${transform.y}px)` : undefined, transition },
    lockHeight,
    undefined,
    isDragging,
  );
  return (
    <li ref={setNodeRef} style={style} data-testid={id} {...attributes} {...listeners} onClick={onClick}>
      {id}
    </li>
  );
}

type Measure = () => { height: number; width?: number };

function List({ onDragEnd, onClick, measureLock }: { onDragEnd: (event: DragEndEvent) => void; onClick: () => void; measureLock?: Measure }) {
  const ids = ["one", "two"];
  const { dragLock, dndContextProps } = useSortableListDrag({ window: "panel", modifier: restrictToVerticalAxis, onDragEnd, measureLock });
  return (
    <div className="ombrelute-scroll" data-testid="panel" style={{ overflowX: "auto" }}>
      <DndContext {...dndContextProps}>
        <SortableContext items={ids} strategy={verticalListSortingStrategy}>
          <ul>
            {ids.map((id) => (
              <Row key={id} id={id} lockHeight={sortableDragLockHeightFor(dragLock, id)} onClick={onClick} />
            ))}
          </ul>
        </SortableContext>
      </DndContext>
    </div>
  );
}

describe("a sortable list", () => {
  afterEach(() => vi.useRealTimers());

  function press(target: HTMLElement, moveBy: number) {
    fireEvent.pointerDown(target, { button: 0, isPrimary: true, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(document, { clientX: 10, clientY: 10 + moveBy });
    fireEvent.pointerUp(document, { clientX: 10, clientY: 10 + moveBy });
  }

  it("treats a press that moves less than 8 px as a click", () => {
    const onDragEnd = vi.fn();
    const onClick = vi.fn();
    render(<List onDragEnd={onDragEnd} onClick={onClick} />);
    press(screen.getByTestId("one"), 5);
    fireEvent.click(screen.getByTestId("one"));
    expect(onDragEnd).not.toHaveBeenCalled();
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  // The drag's own measure of the item comes after its start event: without the list's own measure
  // the lock measures the pressed item's element.
  it.each<[string, Measure | undefined]>([
    ["measured by the list", () => ({ height: 36, width: 300 })],
    ["measured from the pressed item's element", undefined],
  ])("locks the dragged item's height while dragging (%s) and resets the panel's sideways scroll after the drop", async (_how, measureLock) => {
    const onDragEnd = vi.fn();
    render(<List onDragEnd={onDragEnd} onClick={() => {}} measureLock={measureLock} />);
    const panel = screen.getByTestId("panel");
    Object.defineProperty(panel, "scrollWidth", { value: 500, configurable: true });
    Object.defineProperty(panel, "clientWidth", { value: 300, configurable: true });
    const row = screen.getByTestId("one");
    row.getBoundingClientRect = () => ({ x: 0, y: 0, left: 0, top: 0, right: 300, bottom: 36, width: 300, height: 36, toJSON: () => ({}) });

    fireEvent.pointerDown(row, { button: 0, isPrimary: true, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(document, { clientX: 10, clientY: 30 });
    expect(row.style.height).toBe("36px");
    expect(row.style.overflow).toBe("hidden");

    panel.scrollLeft = 40;
    await act(async () => {
      fireEvent.pointerUp(document, { clientX: 10, clientY: 30 });
      await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    });
    expect(onDragEnd).toHaveBeenCalledTimes(1);
    expect(panel.scrollLeft).toBe(0);
    expect(row.style.height).toBe("");
  });
});
