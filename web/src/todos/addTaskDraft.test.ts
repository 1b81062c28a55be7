// The kept draft of an add input: read back only when it is a readable text of one input, a
// record an older version left (which its next start added as a task) gives back its text, and
// anything unreadable, blank or oversized reads as no draft.

import { afterEach, describe, expect, it } from "vitest";
import { holdAddTaskDraft, readAddTaskDraft } from "./addTaskDraft";

const KEY = "ombrelute-pending-add:panel";

afterEach(() => localStorage.clear());

describe("add task drafts", () => {
  it("are kept per input and let go when blank", () => {
    holdAddTaskDraft("panel", "  call the bank ");
    holdAddTaskDraft("board-inbox", "inbox draft");
    expect([readAddTaskDraft("panel"), readAddTaskDraft("board-inbox"), readAddTaskDraft("board-today")]).toEqual(["  call the bank ", "inbox draft", ""]);
    holdAddTaskDraft("panel", "   ");
    expect(localStorage.getItem(KEY)).toBeNull();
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
