// Proves the two dictionaries carry the same keys in the same order and form, with text functions
// of the same arity, and that a sample of texts reads exactly as the product shows them, including
// the few that choose word forms or fall back to their argument.

import { describe, expect, it } from "vitest";
import { en, ko, type Dictionary } from "./locales";

type Entry = [key: string, value: unknown];

function shape([key, value]: Entry): string {
  if (typeof value === "function") return `${key}:fn${value.length}`;
  if (typeof value === "string") return `${key}:text`;
  return `${key}:record(${Object.keys(value as object).join(",")})`;
}

describe("dictionary parity", () => {
  it("has 208 keys, the same in both languages, in the same order and form", () => {
    const enShape = Object.entries(en).map(shape);
    const koShape = Object.entries(ko).map(shape);
    expect(enShape).toHaveLength(208);
    expect(koShape).toEqual(enShape);
  });

  it("holds 176 fixed texts, 24 one-argument and 7 two-argument functions, and the links record", () => {
    const values: unknown[] = Object.values(en);
    expect(values.filter((v) => typeof v === "string")).toHaveLength(176);
    const functions = values.filter((v): v is (...args: never[]) => string => typeof v === "function");
    expect(functions.filter((f) => f.length === 1)).toHaveLength(24);
    expect(functions.filter((f) => f.length === 2)).toHaveLength(7);
    for (const dictionary of [en, ko]) {
      expect(Object.keys(dictionary.links)).toEqual(["feedback", "termsOfService", "privacyPolicy"]);
      expect(dictionary.links.termsOfService).toBe(en.links.termsOfService);
      expect(dictionary.links.privacyPolicy).toBe(en.links.privacyPolicy);
    }
    expect(ko.copyrightLine).toBe(en.copyrightLine);
  });
});

describe("fixed texts", () => {
  const cases: [keyof Dictionary, string, string][] = [
    ["delete", "Delete", "삭제"],
    ["openSettings", "Settings", "설정"],
    ["ombrelutePin", "Unpin Ombrelute", "옴브렐루트 고정 해제"],
    ["localeLabelEn", "English", "English"],
    ["launchAtStartup", "Launch on startup", "윈도우 시작 시 자동 실행"],
    ["quitConfirm", "Quit Ombrelute?", "정말로 종료하시겠습니까?"],
    ["info", "About Ombrelute", "정보"],
    ["feedbackLink", "Feature requests & bug reports", "기능 제안 및 버그 제보"],
    ["whatsNew", "What's new", "새 소식"],
    ["notificationsLoading", "Loading…", "불러오는 중…"],
    ["memoPlaceholder", "Write a note…", "메모를 입력하세요..."],
    ["floatingBarPlusOne", "+1 day", "+1일"],
    ["bulkMoveRefusedTitle", "Can't move right now", "지금은 옮길 수 없어요"],
    ["relJustNow", "just now", "방금 전"],
    [
      "integratedBoardSidebarCountInboxTooltip",
      "Inbox items (tasks · notes · trays)",
      "인박스 항목 (할 일 · 메모 · 트레이)",
    ],
    [
      "integratedBoardMainPlaceholder",
      "Select a menu on the left to show the grid or canvas here.",
      "왼쪽에서 메뉴를 선택하면 이 영역에 그리드·캔버스가 표시됩니다.",
    ],
    ["recentlyEditedSection", "Recently Edited", "최근 수정"],
    [
      "dataImportErrorParse",
      "Couldn't read this file.\nPlease make sure it's a valid backup (.json) file.",
      "파일을 읽을 수 없습니다.\n올바른 백업 파일(.json)인지 확인해주세요.",
    ],
    [
      "dataImportErrorInvalid",
      "This backup file is damaged or isn't a valid backup file.\nNothing on this device was changed.",
      "백업 파일이 손상되었거나 올바른 백업 파일이 아니에요.\n이 기기의 데이터는 바뀌지 않았어요.",
    ],
    ["trayDropReasonOverTotal", "You can add up to 1GB at once", "한 번에 1GB까지 넣을 수 있어요"],
    ["trayDropReasonMore", "and more", "외"],
    ["saveFailedStorageFull", "Storage is full. Please clean up items you don't need", "저장 공간이 가득 찼어요. 필요 없는 항목을 정리해 주세요"],
    ["trayExpansionEmpty", "This tray holds no items", "트레이에 담긴 아이템이 없습니다."],
    ["trayFocusOpenSource", "Open original", "원본 열기"],
    ["saveFailedRestart", "Restarting the app may fix this", "앱을 다시 시작하면 해결될 수 있어요"],
    ["dropImportRunningFiles", "Can't add files while a backup is being imported", "백업을 가져오는 동안에는 파일을 넣을 수 없어요"],
    ["dropImportAddLaterContent", "Please add it again once it's done", "가져오기가 끝난 뒤 다시 넣어 주세요"],
  ];
  it.each(cases)("%s", (key, english, korean) => {
    expect(en[key]).toBe(english);
    expect(ko[key]).toBe(korean);
  });
});

describe("text functions", () => {
  it.each<[string, (d: Dictionary) => string, string, string]>([
    ["one selected item", (d) => d.bulkDeleteSelectionConfirm(1), "Delete 1 selected item?", "선택한 1개 항목을 삭제할까요?"],
    ["two selected items", (d) => d.bulkDeleteSelectionConfirm(2), "Delete 2 selected items?", "선택한 2개 항목을 삭제할까요?"],
    ["none selected", (d) => d.bulkDeleteSelectionConfirm(0), "Delete 0 selected items?", "선택한 0개 항목을 삭제할까요?"],
    ["a dated tray", (d) => d.backupItemDateTray(3, 7), "Mar 7 tray", "3월 7일 트레이"],
    ["a month out of range", (d) => d.backupItemDateTray(13, 7), "13 7 tray", "13월 7일 트레이"],
    ["progress without a figure", (d) => d.trayDropProgressSingle(null), "Saving file…", "파일 저장 중…"],
    ["progress of zero", (d) => d.trayDropProgressSingle(0), "Saving file… 0%", "파일 저장 중… 0%"],
    [
      "a reason count",
      (d) => d.trayDropReasonCount(d.trayDropReasonLabel("tooLarge"), 2),
      "Over 200MB 2",
      "200MB 초과 2개",
    ],
    ["an unknown reason code", (d) => d.trayDropReasonLabel("mystery"), "mystery", "mystery"],
    ["a reason code named like an object member", (d) => d.trayDropReasonLabel("toString"), "toString", "toString"],
    ["the version line", (d) => d.appVersionLine1("1.4.5"), "Ombrelute v1.4.5", "Ombrelute v1.4.5"],
    [
      "import success",
      (d) => d.dataImportSuccessMessage({ todos: 1, widgets: 2, trays: 3 }),
      "Import complete\n(1 tasks · 2 notes · 3 trays)",
      "가져오기 완료\n(할 일 1개 · 메모 2개 · 트레이 3개)",
    ],
    [
      "export success",
      (d) => d.dataExportSuccessMessage({ todos: 1, widgets: 2, trays: 3, files: 4 }, "b.zip"),
      "Backup file saved to your Downloads folder.\nb.zip\n(1 tasks · 2 notes · 3 trays · 4 photos/files)\nThe backup file includes your original photos and files. Please keep it somewhere safe.",
      "백업 파일을 다운로드 폴더에 저장했어요.\nb.zip\n(할 일 1개 · 메모 2개 · 트레이 3개 · 사진·파일 4개)\n백업 파일에는 사진·파일 원본이 포함되어 있어요. 안전한 곳에 보관해 주세요.",
    ],
    [
      "space needed for export",
      (d) => d.dataExportErrorSpace("0.1"),
      "Not enough storage space to create the backup file. Free up about 0.1 GB more and try again.",
      "저장 공간이 부족해서 백업 파일을 만들지 못했어요. 여유 공간을 약 0.1GB 더 확보한 뒤 다시 시도해 주세요.",
    ],
    [
      "a partial drop",
      (d) => d.trayDropResultPartial(2, 1),
      "Added 2 · 1 couldn't be added",
      "2개를 넣었어요 · 1개는 넣지 못했어요",
    ],
    ["a completed count", (d) => d.completedCount(4), "4 completed", "완료됨 4"],
    ["a monitor without a name", (d) => d.monitorFallbackName(2), "Display 2", "모니터 2"],
    ["a link in the focus viewer", (d) => d.trayFocusOpenLink("Example"), "Open link: Example", "링크 열기: Example"],
    ["months ago", (d) => d.relMonthsAgo(5), "5mo ago", "5달 전"],
  ])("%s", (_name, call, english, korean) => {
    expect(call(en)).toBe(english);
    expect(call(ko)).toBe(korean);
  });
});
