// Long board lists drawn a slice at a time: the first slice at once with the rest's space held,
// the next slice when the end marker nears the view (watched within the board's scroll area),
// everything where the engine has no intersection observer, and the same slice object handed to
// the children while nothing changed.

import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ProgressiveSlice } from "./ProgressiveSlice";

type Watch = { callback: IntersectionObserverCallback; root: Element | null; target: Element | null };
let watches: Watch[] = [];

class FakeObserver {
  watch: Watch;
  constructor(callback: IntersectionObserverCallback, options?: IntersectionObserverInit) {
    this.watch = { callback, root: (options?.root as Element | null) ?? null, target: null };
    watches.push(this.watch);
  }
  observe(target: Element) {
    this.watch.target = target;
  }
  disconnect() {
    watches = watches.filter((watch) => watch !== this.watch);
  }
}

const ITEMS = Array.from({ length: 10 }, (_, i) => `item ${i}`);

function renderList(items: readonly string[] = ITEMS, seen: Array<readonly string[]> = []) {
  return render(
    <div className="ombrelute-scroll">
      <ProgressiveSlice items={items} slice={4} estimatePx={(rest) => rest.length * 10}>
        {(shown) => {
          seen.push(shown);
          return (
            <ul>
              {shown.map((item) => (
                <li key={item}>{item}</li>
              ))}
            </ul>
          );
        }}
      </ProgressiveSlice>
    </div>,
  );
}

const drawn = () => document.querySelectorAll("li").length;
const marker = () => document.querySelector<HTMLElement>("[data-board-rest]");
const nearView = async (near: boolean) => {
  await act(async () => {
    for (const watch of [...watches]) watch.callback([{ isIntersecting: near, target: watch.target } as IntersectionObserverEntry], {} as IntersectionObserver);
  });
};

afterEach(() => {
  vi.unstubAllGlobals();
  watches = [];
});

describe("a list drawn a slice at a time", () => {
  it("draws the first slice, holds the rest's space, and draws more as the end nears the view", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    renderList();
    expect(drawn()).toBe(4);
    expect(marker()!.style.height).toBe("60px");
    expect(watches[0].root).toBe(document.querySelector(".ombrelute-scroll"));

    await nearView(false);
    expect(drawn()).toBe(4);
    await nearView(true);
    expect(drawn()).toBe(8);
    expect(marker()!.style.height).toBe("20px");
    await nearView(true);
    expect(drawn()).toBe(10);
    expect(marker()).toBeNull();
    expect(watches).toHaveLength(0);
  });

  it("draws everything at once without an intersection observer", () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    renderList();
    expect(drawn()).toBe(10);
    expect(marker()).toBeNull();
  });

  it("hands the children the same slice until the items or the count change", async () => {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const seen: Array<readonly string[]> = [];
    const view = renderList(ITEMS, seen);
    view.rerender(
      <div className="ombrelute-scroll">
        <ProgressiveSlice items={ITEMS} slice={4} estimatePx={(rest) => rest.length * 10}>
          {(shown) => {
            seen.push(shown);
            return null;
          }}
        </ProgressiveSlice>
      </div>,
    );
    expect(seen.at(-1)).toBe(seen[0]);
    expect(seen[0]).toEqual(ITEMS.slice(0, 4));
  });
});
