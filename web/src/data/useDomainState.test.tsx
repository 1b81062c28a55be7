// The one window-side hook of the data domains: a commit shows and saves (a value, or an updater
// on the value last shown); the window then shows what the save wrote, unless it has shown a newer
// value since; a load or reload is shown and never saved back.

import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { notifyDataStorageChanged } from "./storageChangeBus";
import { useDomainState, type DomainWindowStore } from "./useDomainState";

type List = readonly string[];

/** A store over one local-storage key whose saves add what is stored and report when `release` says. */
function fakeStore() {
  const saves: List[] = [];
  const waiting: Array<() => void> = [];
  const read = (): List => JSON.parse(window.localStorage.getItem("fake") ?? "[]");
  const store: DomainWindowStore<List, undefined> = {
    domain: "todos",
    storageKey: "fake",
    empty: [],
    load: read,
    save(list, _options, onSaved) {
      saves.push(list);
      const merged = [...list, ...read().filter((item) => !list.includes(item))];
      window.localStorage.setItem("fake", JSON.stringify(merged));
      waiting.push(() => onSaved(merged));
    },
    keepUnchanged: (shown, next) => (JSON.stringify(shown) === JSON.stringify(next) ? shown : next),
  };
  return { store, saves, reportSaves: () => waiting.splice(0).forEach((report) => report()) };
}

afterEach(() => window.localStorage.clear());

describe("useDomainState", () => {
  it("saves what a commit sets, updaters building on each other, and never what it loads", () => {
    window.localStorage.setItem("fake", JSON.stringify(["a"]));
    const { store, saves, reportSaves } = fakeStore();
    const { result } = renderHook(() => useDomainState(store));
    expect(result.current.value).toEqual(["a"]);

    act(() => {
      result.current.commit((list) => [...list, "b"]);
      result.current.commit((list) => [...list, "c"]);
      result.current.commit(result.current.latest.current);
      reportSaves();
    });
    expect(result.current.value).toEqual(["a", "b", "c"]);
    expect(saves).toEqual([["a", "b"], ["a", "b", "c"]]);

    window.localStorage.setItem("fake", JSON.stringify(["z"]));
    act(() => {
      notifyDataStorageChanged(["todos"]);
      window.dispatchEvent(new Event("focus"));
      window.dispatchEvent(new StorageEvent("storage", { key: "fake" }));
    });
    expect(result.current.value).toEqual(["z"]);
    expect(saves).toHaveLength(2);
  });

  it("shows what the save wrote, unless a newer value was shown before the save reported", () => {
    const { store, reportSaves } = fakeStore();
    const { result } = renderHook(() => useDomainState(store));
    window.localStorage.setItem("fake", JSON.stringify(["theirs"]));
    act(() => {
      result.current.commit(["mine"]);
      reportSaves();
    });
    expect(result.current.value).toEqual(["mine", "theirs"]);

    window.localStorage.setItem("fake", JSON.stringify(["later"]));
    act(() => {
      result.current.commit(["first"]);
      result.current.show(["newer"]);
      reportSaves();
    });
    expect(result.current.value).toEqual(["newer"]);
  });
});
