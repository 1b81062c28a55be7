// The bulk bar's tray and tray item handlers of the board's views: where each move goes in the
// inbox, the planner and the tray lists, which selected items count (items of a selected tray go
// with their tray; trays the view does not show stay), the fades, and the keys the move menu gets.

import { describe, expect, it } from "vitest";
import { leaf, tray } from "@/trays/testing/trays";
import type { Tray } from "@/trays/trayTypes";
import { boardTrayBulkHandlers, type BoardTrayActions, type BoardTrayScope } from "./boardTrayBulk";

const TODAY = "2026-12-13";
const TRAYS: Tray[] = [
  tray("A", [leaf("a1")], { dateKey: "inbox" }),
  tray("B", [leaf("b1"), leaf("b2")], { dateKey: "2026-12-10" }),
  tray("C", [leaf("c1")], { dateKey: "2026-12-12" }),
];
const INBOX: BoardTrayScope = { kind: "inbox" };
const PLANNER: BoardTrayScope = { kind: "planner", dayKey: TODAY };
const LISTS: BoardTrayScope = { kind: "lists" };
const SHOWN: Record<BoardTrayScope["kind"], string[]> = { inbox: ["A"], planner: ["B", "C"], lists: ["B", "C"] };

function setUp(scope: BoardTrayScope, selectedTrays: string[], selectedItems: string[] = []) {
  const calls: unknown[][] = [];
  const record = (name: string) => (...args: unknown[]) => void calls.push([name, ...args]);
  const actions = Object.fromEntries(
    ["moveTraysToDate", "scheduleInboxTrays", "moveTraysPlusOneBySourceGroups", "removeTrays", "removeTrayItems", "moveTrayItemsToDate", "moveTrayItemsPlusOneBySourceGroups"].map(
      (name) => [name, record(name)],
    ),
  ) as unknown as BoardTrayActions;
  const fades: Array<[string[], boolean]> = [];
  const handlers = boardTrayBulkHandlers({
    scope,
    allTrays: () => TRAYS,
    shownTrayIds: () => new Set(SHOWN[scope.kind]),
    selectedTrayIds: () => new Set(selectedTrays),
    selectedItemIds: () => new Set(selectedItems),
    actions,
    setFading: (ids, on) => void fades.push([[...ids], on]),
    wait: () => Promise.resolve(),
    todayKey: () => TODAY,
  });
  return { handlers, calls, fades };
}

const groups = (entries: Record<string, string[]>) => new Map(Object.entries(entries));
type Handlers = ReturnType<typeof setUp>["handlers"];

describe("board tray bulk moves", () => {
  const cases: Array<{ name: string; scope: BoardTrayScope; trays: string[]; items?: string[]; run: (h: Handlers) => unknown; calls: unknown[][] }> = [
    // Trays
    { name: "inbox: trays to today are scheduled", scope: INBOX, trays: ["A"], run: (h) => h.trays.runMoveFadeToToday!(), calls: [["scheduleInboxTrays", ["A"], TODAY]] },
    { name: "inbox: trays to the inbox only fade", scope: INBOX, trays: ["A"], run: (h) => h.trays.runMoveFadeToInbox!(), calls: [] },
    { name: "inbox: +1 day does nothing to trays", scope: INBOX, trays: ["A"], run: (h) => h.trays.runMoveFadePlusOne!(), calls: [] },
    { name: "planner: +1 day moves trays to the day after the planner's", scope: PLANNER, trays: ["B", "C"], run: (h) => h.trays.runMoveFadePlusOne!(), calls: [["moveTraysToDate", ["B", "C"], "2026-12-14"]] },
    { name: "planner: trays go to the inbox", scope: PLANNER, trays: ["B"], run: (h) => h.trays.runMoveFadeToInbox!(), calls: [["moveTraysToDate", ["B"], "inbox"]] },
    { name: "lists: +1 day moves each tray to the day after its own", scope: LISTS, trays: ["B", "C"], run: (h) => h.trays.runMoveFadePlusOne!(), calls: [["moveTraysPlusOneBySourceGroups", groups({ "2026-12-10": ["B"], "2026-12-12": ["C"] })]] },
    { name: "lists: a selected tray the view does not show stays", scope: LISTS, trays: ["A", "B"], run: (h) => h.trays.runMoveFadeToDate!("2026-12-20"), calls: [["moveTraysToDate", ["B"], "2026-12-20"]] },
    { name: "lists: trays are deleted", scope: LISTS, trays: ["C"], run: (h) => h.trays.runDeleteFade!(["C"]), calls: [["removeTrays", ["C"]]] },
    // Items (those of a selected tray go with it)
    { name: "inbox: items to today", scope: INBOX, trays: [], items: ["a1"], run: (h) => h.items.runMoveFadeToToday!(), calls: [["moveTrayItemsToDate", ["a1"], TODAY, []]] },
    { name: "inbox: items to the inbox only fade", scope: INBOX, trays: [], items: ["a1"], run: (h) => h.items.runMoveFadeToInbox!(), calls: [] },
    { name: "inbox: +1 day does nothing to items", scope: INBOX, trays: [], items: ["a1"], run: (h) => h.items.runMoveFadePlusOne!(), calls: [] },
    { name: "planner: +1 day moves each item to the day after its own tray's", scope: PLANNER, trays: [], items: ["b1", "c1"], run: (h) => h.items.runMoveFadePlusOne!(), calls: [["moveTrayItemsPlusOneBySourceGroups", groups({ "2026-12-10": ["b1"], "2026-12-12": ["c1"] }), []]] },
    { name: "planner: an item of a selected tray moves with its tray, not alone", scope: PLANNER, trays: ["B"], items: ["b1", "c1"], run: (h) => h.items.runMoveFadeToTomorrow!(), calls: [["moveTrayItemsToDate", ["c1"], "2026-12-14", ["B"]]] },
    { name: "lists: items are deleted with the selected trays kept apart", scope: LISTS, trays: ["B"], items: ["c1"], run: (h) => h.items.runDeleteFade!(["c1"]), calls: [["removeTrayItems", ["c1"], ["B"]]] },
  ];
  it.each(cases)("$name", async ({ scope, trays, items, run, calls }) => {
    const state = setUp(scope, trays, items);
    await run(state.handlers);
    expect(state.calls).toEqual(calls);
  });

  it("fades the moving trays out before the move and lets them back after it", async () => {
    const { handlers, calls, fades } = setUp(LISTS, ["B"]);
    await handlers.trays.runMoveFadeToTomorrow!();
    expect(fades).toEqual([[["B"], true], [["B"], false]]);
    expect(calls).toHaveLength(1);
  });

  it("gives the move menu each selected item's key as the view sees it", () => {
    const keys = (scope: BoardTrayScope, trays: string[], items: string[]) => {
      const { handlers } = setUp(scope, trays, items);
      return {
        trays: handlers.trays.getMoveMenuSelectionItems!().map((item) => item.dateKey),
        items: handlers.items.getMoveMenuSelectionItems!().map((item) => item.dateKey),
        effective: handlers.items.getEffectiveSelectedItemIds!(),
      };
    };
    expect(keys(INBOX, ["A"], [])).toEqual({ trays: ["inbox"], items: [], effective: [] });
    expect(keys(PLANNER, ["B"], ["b1", "c1"])).toEqual({ trays: [TODAY], items: ["2026-12-12"], effective: ["c1"] });
    expect(keys(LISTS, ["B", "C"], [])).toEqual({ trays: ["2026-12-10", "2026-12-12"], items: [], effective: [] });
  });
});
