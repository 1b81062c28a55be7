// The tray and tray item bulk handlers over the window's whole tray list: where each move goes in
// the inbox, in one day's scope (the panel's day, the planner's) and across days; that a selected
// tray or item moves whether or not a grid draws it; that items of a selected tray go with it; the
// keys the move menu gets; and that a delete the drop journal refuses changes nothing, while one it
// lets go removes with the release it was granted.

import { describe, expect, it } from "vitest";
import type { BulkScope } from "@/controls/selection/bulkHandlers";
import { leaf, tray } from "./testing/trays";
import type { Tray } from "./trayTypes";
import { trayBulkHandlers, type TrayBulkStore } from "./useTrayBulkHandlers";

const TODAY = "2026-12-13";
const TRAYS: Tray[] = [
  tray("A", [leaf("a1")], { dateKey: "inbox" }),
  tray("B", [leaf("b1"), leaf("b2")], { dateKey: "2026-12-10" }),
  tray("C", [leaf("c1")], { dateKey: "2026-12-12" }),
];
const INBOX: BulkScope = { kind: "inbox" };
const DAY: BulkScope = { kind: "day", key: TODAY };
const ACROSS: BulkScope = { kind: "across-days" };

function setUp(scope: BulkScope, selectedTrays: string[], selectedItems: string[] = [], journal: "lets go" | "refuses" = "lets go") {
  const calls: unknown[][] = [];
  const record = (name: string, answer?: unknown) => (...args: unknown[]) => {
    calls.push([name, ...args]);
    return answer;
  };
  const store = {
    trays: TRAYS,
    ...Object.fromEntries(
      ["moveTraysToDate", "moveTraysPlusOneBySourceGroups", "moveTrayItemsToDate", "moveTrayItemsPlusOneBySourceGroups"].map((name) => [name, record(name)]),
    ),
    releaseForDeletion: (trayIds: string[], itemIds: string[]) => {
      calls.push(["releaseForDeletion", trayIds, itemIds]);
      return Promise.resolve(journal === "lets go" ? { trayIds: new Set(trayIds), itemIds: new Set(itemIds) } : null);
    },
    removeTrays: record("removeTrays", Promise.resolve(journal === "lets go")),
    removeTrayItems: record("removeTrayItems", Promise.resolve(journal === "lets go")),
  } as unknown as TrayBulkStore;
  const exits: Array<[string[], string | null]> = [];
  const handlers = trayBulkHandlers({
    scope: () => scope,
    store: () => store,
    selectedTrayIds: () => new Set(selectedTrays),
    selectedItemIds: () => new Set(selectedItems),
    mark: (ids, exit) => void exits.push([[...ids], exit]),
    wait: () => Promise.resolve(),
    today: () => TODAY,
  });
  return { handlers, calls, exits };
}

const groups = (entries: Record<string, string[]>) => new Map(Object.entries(entries));
type Handlers = ReturnType<typeof setUp>["handlers"];

describe("tray bulk moves", () => {
  const cases: Array<{ name: string; scope: BulkScope; trays: string[]; items?: string[]; run: (h: Handlers) => unknown; calls: unknown[][] }> = [
    // Trays
    { name: "inbox: trays to today", scope: INBOX, trays: ["A"], run: (h) => h.trays.runMoveFadeToToday!(), calls: [["moveTraysToDate", ["A"], TODAY]] },
    { name: "inbox: trays to the inbox only fade", scope: INBOX, trays: ["A"], run: (h) => h.trays.runMoveFadeToInbox!(), calls: [] },
    { name: "inbox: +1 day does nothing to trays", scope: INBOX, trays: ["A"], run: (h) => h.trays.runMoveFadePlusOne!(), calls: [] },
    { name: "day: +1 day moves trays to the day after the scope's", scope: DAY, trays: ["B", "C"], run: (h) => h.trays.runMoveFadePlusOne!(), calls: [["moveTraysToDate", ["B", "C"], "2026-12-14"]] },
    { name: "day: trays go to the inbox", scope: DAY, trays: ["B"], run: (h) => h.trays.runMoveFadeToInbox!(), calls: [["moveTraysToDate", ["B"], "inbox"]] },
    { name: "across days: +1 day moves each tray to the day after its own", scope: ACROSS, trays: ["B", "C"], run: (h) => h.trays.runMoveFadePlusOne!(), calls: [["moveTraysPlusOneBySourceGroups", groups({ "2026-12-10": ["B"], "2026-12-12": ["C"] })]] },
    // A grid of the day shows neither A (inbox) nor B (another day): both move all the same.
    { name: "day: selected trays no grid draws move too", scope: DAY, trays: ["A", "B"], run: (h) => h.trays.runMoveFadeToDate!("2026-12-20"), calls: [["moveTraysToDate", ["A", "B"], "2026-12-20"]] },
    { name: "a selected tray that is gone moves nothing", scope: DAY, trays: ["gone"], run: (h) => h.trays.runMoveFadeToToday!(), calls: [] },
    // Alone, without a release: the removal asks the journal itself.
    { name: "trays are deleted", scope: ACROSS, trays: ["C"], run: (h) => h.trays.runDeleteFade!(["C"]), calls: [["removeTrays", ["C"], undefined]] },
    // Items (those of a selected tray go with it)
    { name: "inbox: items to today", scope: INBOX, trays: [], items: ["a1"], run: (h) => h.items.runMoveFadeToToday!(), calls: [["moveTrayItemsToDate", ["a1"], TODAY, []]] },
    { name: "inbox: items to the inbox only fade", scope: INBOX, trays: [], items: ["a1"], run: (h) => h.items.runMoveFadeToInbox!(), calls: [] },
    { name: "inbox: +1 day does nothing to items", scope: INBOX, trays: [], items: ["a1"], run: (h) => h.items.runMoveFadePlusOne!(), calls: [] },
    { name: "day: +1 day moves each item to the day after its own tray's", scope: DAY, trays: [], items: ["b1", "c1", "a1"], run: (h) => h.items.runMoveFadePlusOne!(), calls: [["moveTrayItemsPlusOneBySourceGroups", groups({ "2026-12-10": ["b1"], "2026-12-12": ["c1"] }), []]] },
    { name: "day: an item of a selected tray moves with its tray, not alone", scope: DAY, trays: ["B"], items: ["b1", "c1"], run: (h) => h.items.runMoveFadeToTomorrow!(), calls: [["moveTrayItemsToDate", ["c1"], "2026-12-14", ["B"]]] },
    { name: "items are deleted with the selected trays kept apart", scope: ACROSS, trays: ["B"], items: ["c1"], run: (h) => h.items.runDeleteFade!(["c1"]), calls: [["removeTrayItems", ["c1"], ["B"], undefined]] },
  ];
  it.each(cases)("$name", async ({ scope, trays, items, run, calls }) => {
    const state = setUp(scope, trays, items);
    await run(state.handlers);
    expect(state.calls).toEqual(calls);
  });

  it("plays the exit of what moves before the move and ends it after", async () => {
    const { handlers, calls, exits } = setUp(ACROSS, ["B"]);
    await handlers.trays.runMoveFadeToTomorrow!();
    expect(exits).toEqual([[["B"], "moving"], [["B"], null]]);
    expect(calls).toHaveLength(1);
  });

  it("gives the move menu the stored key of every selected tray and item", () => {
    const keys = (scope: BulkScope, trays: string[], items: string[]) => {
      const { handlers } = setUp(scope, trays, items);
      return {
        trays: handlers.trays.getMoveMenuSelectionItems!().map((item) => item.dateKey),
        items: handlers.items.getMoveMenuSelectionItems!().map((item) => item.dateKey),
        effective: handlers.items.getEffectiveSelectedItemIds!(),
      };
    };
    expect(keys(INBOX, ["A"], [])).toEqual({ trays: ["inbox"], items: [], effective: [] });
    expect(keys(DAY, ["B"], ["b1", "c1"])).toEqual({ trays: ["2026-12-10"], items: ["2026-12-12"], effective: ["c1"] });
    expect(keys(ACROSS, ["B", "C"], [])).toEqual({ trays: ["2026-12-10", "2026-12-12"], items: [], effective: [] });
  });
});

describe("tray bulk deletes", () => {
  // Granted, the preparation answers the delete, which hands the release on to the removal.
  it("the journal lets go: each kind's prepared delete removes with the release it was granted", async () => {
    const { handlers, calls } = setUp(DAY, ["B"], ["c1"]);
    const trays = await handlers.trays.prepareDelete!(["B"]);
    const items = await handlers.items.prepareDelete!(["c1"]);
    expect(await (trays as () => Promise<boolean>)()).toBe(true);
    expect(await (items as () => Promise<boolean>)()).toBe(true);
    const release = (trayIds: string[], itemIds: string[]) => ({ trayIds: new Set(trayIds), itemIds: new Set(itemIds) });
    expect(calls).toEqual([
      ["releaseForDeletion", ["B"], []],
      ["releaseForDeletion", [], ["c1"]],
      ["removeTrays", ["B"], release(["B"], [])],
      ["removeTrayItems", ["c1"], ["B"], release([], ["c1"])],
    ]);
  });

  it("the journal refuses: the preparation answers false and nothing is removed", async () => {
    const { handlers, calls } = setUp(DAY, ["B"], ["c1"], "refuses");
    expect(await handlers.trays.prepareDelete!(["B"])).toBe(false);
    expect(await handlers.items.prepareDelete!(["c1"])).toBe(false);
    expect(calls.map(([name]) => name)).toEqual(["releaseForDeletion", "releaseForDeletion"]);
  });
});
