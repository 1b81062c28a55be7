// The kept draft of an add input: read back only when it is a readable text of one input, a
// record an older version left (which its next start added as a task) gives back its text, and
// anything unreadable, blank or oversized reads as no draft.

import { afterEach, describe, expect, it, vi } from "vitest";
import { handOverAddTaskDraft, holdAddTaskDraft, listAddTaskDraftSlots, readAddTaskDraft } from "./addTaskDraft";

const KEY = "ombrelute-pending-add:panel";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("add task drafts", () => {
  it("are kept per slot; blanks stay in the page for the input but let the stored text go", () => {
    holdAddTaskDraft("panel", "  call the bank ");
    holdAddTaskDraft("board-inbox", "inbox draft");
    expect([readAddTaskDraft("panel"), readAddTaskDraft("board-inbox"), readAddTaskDraft("board-today")]).toEqual(["  call the bank ", "inbox draft", ""]);
    holdAddTaskDraft("panel", "   ");
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(readAddTaskDraft("panel")).toBe("   ");
    holdAddTaskDraft("panel", "");
    expect(readAddTaskDraft("panel")).toBe("");
  });

  it.each<[string, string, string]>([
    ["an older version's pending add", JSON.stringify({ id: "t", text: "typed before the update", dateKey: "2026-12-13", createdAt: 5 }), "typed before the update"],
    ["unreadable", "{not json", ""],
    ["not a record", JSON.stringify("text"), ""],
    ["without text", JSON.stringify({ text: 5 }), ""],
    ["blank", JSON.stringify({ text: "  " }), ""],
    ["too long to be one line", JSON.stringify({ text: "x".repeat(10_001) }), ""],
    ["far too long to be read", `{"text":"a","pad":"${"x".repeat(50_000)}"}`, ""],
  ])("stored as %s reads as %j", (_name, stored, read) => {
    localStorage.setItem(KEY, stored);
    expect(readAddTaskDraft("panel")).toBe(read);
  });
});

// The inputs that hold a draft, by the name after a prefix: what keeps an upcoming day listed.
describe("the inputs holding a draft", () => {
  it("are listed by the rest of their name while the draft is there", () => {
    holdAddTaskDraft("board-todos-upcoming:2026-12-19", "far day draft");
    holdAddTaskDraft("board-todos-upcoming:2026-12-15", "next day draft");
    holdAddTaskDraft("board-inbox", "not a day");
    localStorage.setItem("ombrelute-pending-add:board-todos-upcoming:2026-12-20", "{not json");
    const first = listAddTaskDraftSlots("board-todos-upcoming:");
    expect(first).toEqual(["2026-12-15", "2026-12-19"]);
    expect(listAddTaskDraftSlots("board-todos-upcoming:")).toBe(first);
    holdAddTaskDraft("board-todos-upcoming:2026-12-15", "");
    expect(listAddTaskDraftSlots("board-todos-upcoming:")).toEqual(["2026-12-19"]);
  });

  it("include one whose text storage did not take, which the page still holds, until it is cleared", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    holdAddTaskDraft("board-todos-upcoming:2026-12-19", "typed with the storage full");
    expect(listAddTaskDraftSlots("board-todos-upcoming:")).toEqual(["2026-12-19"]);
    expect(readAddTaskDraft("board-todos-upcoming:2026-12-19")).toBe("typed with the storage full");
    holdAddTaskDraft("board-todos-upcoming:2026-12-19", " ");
    expect(listAddTaskDraftSlots("board-todos-upcoming:")).toEqual([]);
  });
});

// A draft kept without a day handed to the day the input shows: in one slot after, never in none.
describe("handing a draft over", () => {
  const FROM = "board-today";
  const INTO = "board-todos-upcoming:2026-12-15";
  it.each<{ name: string; into: string; before?: () => void; moved: string; kept: [string, string] }>([
    { name: "moves it into a slot that holds none", into: INTO, moved: "call the bank", kept: ["", "call the bank"] },
    {
      name: "leaves it while the slot holds its own",
      into: INTO,
      before: () => holdAddTaskDraft(INTO, "its own"),
      moved: "",
      kept: ["call the bank", "its own"],
    },
    {
      name: "leaves it while the slot holds blanks typed into its input",
      into: INTO,
      before: () => holdAddTaskDraft(INTO, "  "),
      moved: "",
      kept: ["call the bank", "  "],
    },
    {
      name: "leaves it where it was when storage refuses the slot's copy",
      into: INTO,
      before: () =>
        vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
          throw new DOMException("full", "QuotaExceededError");
        }),
      moved: "",
      kept: ["call the bank", ""],
    },
    { name: "does nothing onto itself", into: FROM, moved: "", kept: ["call the bank", "call the bank"] },
  ])("$name", ({ into, before, moved, kept }) => {
    holdAddTaskDraft(FROM, "call the bank");
    before?.();
    expect(handOverAddTaskDraft(FROM, into)).toBe(moved);
    expect([readAddTaskDraft(FROM), readAddTaskDraft(into)]).toEqual(kept);
    expect(listAddTaskDraftSlots(into)).toEqual(kept[1].trim() ? [""] : []);
    holdAddTaskDraft(into, "");
  });
});
