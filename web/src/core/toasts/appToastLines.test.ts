// Proves the display lines of each toast, the shortening of long file names at the 28-character
// boundary and the size text on both sides of one gibibyte.

import { describe, expect, it } from "vitest";
import { en, ko } from "@/core/i18n/locales";
import { appToastLines, fileSizeText, shortFileName } from "./appToastLines";
import type { ToastMessage } from "./types";

describe("appToastLines", () => {
  it.each<[string, ToastMessage, string[]]>([
    ["progress of several files", { key: "dropProgressCount", done: 3, total: 5 }, ["Saving files… (3/5)"]],
    ["progress of one file", { key: "dropProgressSingle", percent: 40 }, ["Saving file… 40%"]],
    ["progress before a figure", { key: "dropProgressSingle", percent: null }, ["Saving file…"]],
    ["several files added", { key: "dropSuccessCount", count: 3 }, ["Added 3 files"]],
    ["refused deletion", { key: "deleteRefused" }, ["Can't delete right now", "Please try again in a moment"]],
    ["refused move", { key: "moveRefused" }, ["Can't move right now", "Please try again in a moment"]],
    ["refused deletion that trying again would not mend", { key: "deleteRefused", canRetry: false }, ["Can't delete right now"]],
    ["refused move that trying again would not mend", { key: "moveRefused", canRetry: false }, ["Can't move right now"]],
    [
      "unreadable journal",
      { key: "startupJournalUnreadable" },
      ["Couldn't check some files you added last time", "Please check your trays"],
    ],
    ["full storage", { key: "saveFailed", cause: "storage-full" }, ["Couldn't save", "Storage is full. Please clean up items you don't need"]],
    ["other save failure", { key: "saveFailed", cause: "other" }, ["Couldn't save", "Restarting the app may fix this"]],
    ["a drop with no reasons", { key: "dropResult", added: 0, notAdded: 2, reasons: [] }, ["Couldn't add the files"]],
    [
      "three reasons",
      {
        key: "dropResult",
        added: 1,
        notAdded: 4,
        reasons: [
          { reason: "disk", count: 1 },
          { reason: "tooLarge", count: 2 },
          { reason: "folder", count: 1 },
        ],
      },
      ["Added 1 · 4 couldn't be added", "Low disk space 1 · Over 200MB 2 and more"],
    ],
    [
      "two reasons",
      { key: "dropResult", added: 0, notAdded: 2, reasons: [{ reason: "overCount", count: 1 }, { reason: "failed", count: 1 }] },
      ["Couldn't add the files", "Over 50 1 · Save failed 1"],
    ],
    [
      "one file too large",
      {
        key: "dropResult",
        added: 0,
        notAdded: 1,
        reasons: [{ reason: "tooLarge", count: 1 }],
        tooLargeOne: { name: "quarterly-report-final-version-2026.pdf", bytes: 314_572_800 },
      },
      ["Couldn't add the files", "Files over 200MB can't be added · quarterly-report-fin….pdf (300MB)"],
    ],
    [
      "several files too large",
      { key: "dropResult", added: 0, notAdded: 3, reasons: [{ reason: "tooLarge", count: 3 }] },
      ["Couldn't add the files", "3 files over 200MB can't be added"],
    ],
    [
      "a drop of files refused while a backup is imported",
      { key: "dropImportRunning", files: true },
      ["Can't add files while a backup is being imported", "Please add them again once it's done"],
    ],
    [
      "a drop of text refused while a backup is imported",
      { key: "dropImportRunning", files: false },
      ["Can't add this while a backup is being imported", "Please add it again once it's done"],
    ],
    [
      "files refused by an import beside another reason",
      { key: "dropResult", added: 1, notAdded: 3, reasons: [{ reason: "importing", count: 2 }, { reason: "folder", count: 1 }] },
      ["Added 1 · 3 couldn't be added", "Importing a backup 2 · Folder 1"],
    ],
    [
      "a failed save",
      { key: "dropResult", added: 2, notAdded: 1, reasons: [{ reason: "failed", count: 1 }] },
      ["Added 2 · 1 couldn't be added", "Couldn't save. Please add it again"],
    ],
    [
      "files left out past the shell's cap",
      { key: "dropResult", added: 50, notAdded: 9950, reasons: [{ reason: "overCount", count: 9950 }], leftOut: 9000 },
      ["Added 50 · 9950 couldn't be added", "You can add up to 50 files at once · 9000 more were skipped unread"],
    ],
    [
      "files left out beside another reason",
      {
        key: "dropResult",
        added: 48,
        notAdded: 9952,
        reasons: [{ reason: "overCount", count: 9950 }, { reason: "folder", count: 2 }],
        leftOut: 9000,
      },
      ["Added 48 · 9952 couldn't be added", "You can add up to 50 files at once · 9000 more were skipped unread"],
    ],
  ])("%s", (_name, message, lines) => {
    expect(appToastLines(en, message)).toEqual(lines);
  });

  it("speaks the given language", () => {
    expect(appToastLines(ko, { key: "startupInterrupted", count: 2 })).toEqual([
      "지난번에 넣던 파일 2개가 저장되지 않았어요",
      "다시 넣어 주세요",
    ]);
    expect(appToastLines(ko, { key: "dropImportRunning", files: true })).toEqual([
      "백업을 가져오는 동안에는 파일을 넣을 수 없어요",
      "가져오기가 끝난 뒤 다시 넣어 주세요",
    ]);
  });
});

describe("shortFileName", () => {
  it.each([
    ["a".repeat(28), "a".repeat(28)],
    ["a".repeat(29), `${"a".repeat(24)}…`],
    [`${"b".repeat(40)}.pdf`, `${"b".repeat(20)}….pdf`],
    [`${"c".repeat(30)}.verylongext`, `${"c".repeat(24)}…`],
    [`.${"d".repeat(30)}`, `.${"d".repeat(23)}…`],
    [`${"e".repeat(30)}.1234567`, `${"e".repeat(16)}….1234567`],
  ])("%s", (name, expected) => {
    const short = shortFileName(name);
    expect(short).toBe(expected);
    if (name.length > 28) expect(short).toHaveLength(25);
  });
});

describe("fileSizeText", () => {
  it.each([
    [314_572_800, "300MB"],
    [1_572_864, "2MB"],
    [1_048_575, "1MB"],
    [1_073_741_823, "1024MB"],
    [1_073_741_824, "1.0GB"],
    [1_610_612_736, "1.5GB"],
  ])("%d bytes", (bytes, expected) => {
    expect(fileSizeText(bytes)).toBe(expected);
  });
});
