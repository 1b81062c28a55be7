import { describe, expect, it } from "vitest";
import { trayGridColumnCount, trayGridPlacement } from "./trayGrid";
import { stepPlannerKey, weekDateKeys, wheelDayStep } from "./weekStrip";

describe("tray grid", () => {
  it.each([
    [0, 1],
    [147, 1],
    [148, 1],
    [319, 1],
    [320, 2], // two tiles of 148 and one gap
    [664, 4],
    [663, 3],
    [-50, 1],
    [Number.NaN, 1],
  ])("a grid %d px wide has %d columns", (width, columns) => {
    expect(trayGridColumnCount(width)).toBe(columns);
  });

  it("puts the panel in the row below the expanded tile and moves later rows down", () => {
    // Four columns, the sixth tile (index 5, row 1) expanded: the panel is row 3, tiles from the
    // ninth on (row 2 and later) move one row down.
    const placement = trayGridPlacement(12, 4, 5);
    expect(placement?.panelRow).toBe(3);
    expect(placement?.tileRows).toEqual([1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4]);
  });

  it.each([
    ["the first tile of one column", 3, 1, 0, 2, [1, 3, 4]],
    ["the last tile", 5, 2, 4, 4, [1, 1, 2, 2, 3]],
  ])("places %s", (_name, count, columns, index, panelRow, rows) => {
    expect(trayGridPlacement(count, columns, index)).toEqual({ panelRow, tileRows: rows });
  });

  it.each([null, -1, 3])("places nothing for expanded index %s of three tiles", (index) => {
    expect(trayGridPlacement(3, 2, index)).toBeNull();
  });
});

describe("week strip", () => {
  it.each([
    ["2026-12-13", "2026-12-07"], // a Sunday belongs to the week of the Monday before
    ["2026-12-14", "2026-12-14"],
    ["2027-01-01", "2026-12-28"], // a week across the year
  ])("the week of %s starts on %s and has seven days", (key, monday) => {
    const week = weekDateKeys(key);
    expect(week[0]).toBe(monday);
    expect(week).toHaveLength(7);
    expect(week).toContain(key);
  });

  it.each([
    [{ deltaX: 0, deltaY: 100, editableTarget: false }, 1],
    [{ deltaX: 0, deltaY: -3, editableTarget: false }, -1],
    [{ deltaX: 120, deltaY: 40, editableTarget: false }, 0], // mostly horizontal
    [{ deltaX: -40, deltaY: -40, editableTarget: false }, -1], // as much vertical as horizontal
    [{ deltaX: 0, deltaY: 100, editableTarget: true }, 0], // typing in a field
    [{ deltaX: 0, deltaY: 0, editableTarget: false }, 0],
  ])("wheel %o steps %d day", (input, step) => {
    expect(wheelDayStep(input)).toBe(step);
  });

  it("steps over month and year ends one day per wheel step", () => {
    let key = "2026-12-30";
    const seen: string[] = [];
    for (let step = 0; step < 3; step += 1) {
      key = stepPlannerKey(key, wheelDayStep({ deltaX: 0, deltaY: 53, editableTarget: false }));
      seen.push(key);
    }
    expect(seen).toEqual(["2026-12-31", "2027-01-01", "2027-01-02"]);
  });
});
