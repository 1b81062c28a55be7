// The usage measure must agree with what the web view charges against its quota, or the figures
// in failure lines and the backup import's space check understate a full storage: Korean text
// costs two bytes a character there, ASCII and Latin-1 text one.

import { afterEach, describe, expect, it, vi } from "vitest";
import {
  LOCAL_STORAGE_LIMIT_CHARS,
  localStorageUsagePercent,
  measureLocalStorageChars,
  storageStringSize,
} from "./usage";

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("storageStringSize", () => {
  it.each([
    ["empty text", "", 0],
    ["ASCII", "ombrelute-todos", 15],
    ["Latin-1 beyond ASCII", "café ÿ", 6],
    ["Korean", "할 일 목록", 12],
    ["one Korean character among ASCII makes the whole string wide", `${"a".repeat(9)}가`, 20],
    ["a character outside the basic plane counts per UTF-16 unit", "📌", 4],
  ])("%s", (_name, text, bytes) => {
    expect(storageStringSize(text)).toBe(bytes);
  });
});

describe("measureLocalStorageChars", () => {
  it("measures an empty storage as 0", () => {
    expect(measureLocalStorageChars()).toBe(0);
  });

  it("counts keys and values in the web view's unit", () => {
    window.localStorage.setItem("om_trays_v1", "[]");
    window.localStorage.setItem("ombrelute-todos", JSON.stringify({ inbox: ["장보기"] }));
    const todosText = '{"inbox":["장보기"]}';
    expect(measureLocalStorageChars()).toBe(11 + 2 + 15 + todosText.length * 2);
  });

  it("gives -1 when the storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "key").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    window.localStorage.setItem("a", "b");
    expect(measureLocalStorageChars()).toBe(-1);
  });
});

describe("localStorageUsagePercent", () => {
  it.each([
    [LOCAL_STORAGE_LIMIT_CHARS, 100],
    [LOCAL_STORAGE_LIMIT_CHARS / 2, 50],
    [0, 0],
    // Exactly 2.5 % rounds up; one byte less rounds down.
    [131072, 3],
    [131071, 2],
    [-1, -1],
  ])("%d bytes is %d %%", (chars, percent) => {
    expect(localStorageUsagePercent(chars)).toBe(percent);
  });
});
