// Load and save of 200 trays of 50 items each (10,000 leaves, about 2.3 MB of text), with the
// other window's copy one tray behind, so every save merges, guards and writes. Each should stay
// well under a frame budget of a few frames. Run: npx vitest bench --run src/trays
import { bench, describe } from "vitest";
import { loadTrays, saveTrays } from "./trayStore";
import type { Tray } from "./trayTypes";

const TRAYS = 200;
const ITEMS = 50;
const T0 = 1_772_400_000_000;

function makeTrays(): Tray[] {
  return Array.from({ length: TRAYS }, (_, t) => ({
    id: `00000000-0000-4000-8000-${String(t).padStart(12, "0")}`,
    items: Array.from({ length: ITEMS }, (_, i) => ({
      kind: "leaf" as const,
      order: i,
      offset: { x: 0, y: 0 },
      rotation: 0,
      id: `10000000-0000-4000-8000-${String(t * ITEMS + i).padStart(12, "0")}`,
      type: i % 5 === 0 ? ("link" as const) : ("text" as const),
      content: i % 5 === 0 ? `https://example.test/page/${t}/${i}` : `메모 ${t}-${i} — dropped text number ${i}`,
      timestamp: T0 + i,
      createdAt: T0 + i,
    })),
    createdAt: T0,
    updatedAt: T0,
    dateKey: `2026-03-${String((t % 28) + 1).padStart(2, "0")}`,
  }));
}

const trays = makeTrays();
let round = 0;

describe("trays store, 200 trays × 50 items", () => {
  bench("saveTrays (merge, guard, write, shadow)", () => {
    round += 1;
    // One tray changed and one missing from this window's copy, as after the other window's drop.
    const next = trays.slice(1).map((tray, index) => (index === 0 ? { ...tray, updatedAt: T0 + round, caption: `r${round}` } : tray));
    saveTrays(next);
  }, { setup: () => window.localStorage.setItem("om_trays_v1", JSON.stringify(trays)) });

  bench("loadTrays", () => {
    loadTrays();
  }, { setup: () => window.localStorage.setItem("om_trays_v1", JSON.stringify(trays)) });
});
