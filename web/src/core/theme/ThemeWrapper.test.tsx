// Proves the theme's start and change paths: the start-up script and the provider put the stored
// theme on the root element (light when nothing is stored), a choice is stored and followed by the
// other window through the storage notice, and a stored name that cannot be a class name falls
// back to light instead of taking the page down.

import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type WrapperModule = typeof import("./ThemeWrapper");

let theme: WrapperModule;
let current: ReturnType<WrapperModule["useTheme"]>;

const KEY = "ombrelute-theme";
const root = document.documentElement;

function Probe() {
  current = theme.useTheme();
  return <p>page</p>;
}

function mount() {
  return render(
    <theme.ThemeWrapper>
      <Probe />
    </theme.ThemeWrapper>,
  );
}

function otherWindowWrites(newValue: string | null) {
  const oldValue = window.localStorage.getItem(KEY);
  if (newValue === null) window.localStorage.removeItem(KEY);
  else window.localStorage.setItem(KEY, newValue);
  act(() => {
    window.dispatchEvent(new StorageEvent("storage", { key: KEY, oldValue, newValue, storageArea: window.localStorage }));
  });
}

beforeEach(async () => {
  // The web view answers media queries; the test document does not.
  window.matchMedia = vi.fn().mockReturnValue({
    matches: false,
    addListener: vi.fn(),
    removeListener: vi.fn(),
  }) as unknown as typeof window.matchMedia;
  vi.resetModules();
  theme = await import("./ThemeWrapper");
  root.className = "";
  root.style.colorScheme = "";
});

afterEach(() => {
  window.localStorage.clear();
});

describe("ThemeWrapper", () => {
  it.each<[stored: string | null, rootClass: string, colorScheme: string, theme: string]>([
    [null, "light", "light", "light"],
    ["dark", "dark", "dark", "dark"],
    ["light", "light", "light", "light"],
    ["system", "system", "light", "system"],
  ])("stored %j puts %s on the root element", (stored, rootClass, colorScheme, expectedTheme) => {
    if (stored !== null) window.localStorage.setItem(KEY, stored);
    mount();
    expect(root.className).toBe(rootClass);
    expect(root.style.colorScheme).toBe(colorScheme);
    expect(current.theme).toBe(expectedTheme);
    expect(current.themes).toEqual(["light", "dark"]);
    expect(current.forcedTheme).toBeUndefined();
    expect(current.systemTheme).toBeUndefined();
  });

  it("falls back to light for a stored name that cannot be a class name", () => {
    window.localStorage.setItem(KEY, "dark mode");
    mount();
    expect(screen.getByText("page")).toBeInTheDocument();
    expect(root.className).toBe("light");
    expect(window.localStorage.getItem(KEY)).toBe("light");
  });

  it("stores a choice and applies it at once", () => {
    mount();
    act(() => current.setTheme("dark"));
    expect(window.localStorage.getItem(KEY)).toBe("dark");
    expect(root.className).toBe("dark");
    expect(root.style.colorScheme).toBe("dark");
  });

  it("takes light for a chosen name that cannot be a class name", () => {
    mount();
    act(() => current.setTheme("dark"));
    act(() => current.setTheme("dark mode"));
    expect(screen.getByText("page")).toBeInTheDocument();
    expect(root.className).toBe("light");
    expect(window.localStorage.getItem(KEY)).toBe("light");
  });

  it("follows the other window, and stores light again when it removes the key", () => {
    mount();
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    otherWindowWrites("dark");
    expect(root.className).toBe("dark");
    // Only the other window's own write: this window takes the value without writing it back.
    expect(setItem.mock.calls).toEqual([[KEY, "dark"]]);
    otherWindowWrites(null);
    expect(root.className).toBe("light");
    expect(window.localStorage.getItem(KEY)).toBe("light");
    setItem.mockRestore();
  });

  it("takes light when the other window stores an unusable name", () => {
    mount();
    otherWindowWrites("dark");
    otherWindowWrites("x y");
    expect(screen.getByText("page")).toBeInTheDocument();
    expect(root.className).toBe("light");
    expect(window.localStorage.getItem(KEY)).toBe("light");
  });
});

describe("start-up script", () => {
  function runScript(stored: string | null) {
    mount();
    const script = document.querySelector("script")!.textContent!;
    root.className = "";
    root.style.colorScheme = "";
    if (stored === null) window.localStorage.removeItem(KEY);
    else window.localStorage.setItem(KEY, stored);
    new Function(script)();
  }

  it.each<[stored: string | null, rootClass: string, colorScheme: string]>([
    [null, "light", "light"],
    ["", "light", "light"],
    ["dark", "dark", "dark"],
    ["system", "system", ""],
    // The class cannot be added, so nothing is applied and the light look shows.
    ["x y", "", ""],
  ])("stored %j gives class %j and color-scheme %j before the first paint", (stored, rootClass, colorScheme) => {
    runScript(stored);
    expect(root.className).toBe(rootClass);
    expect(root.style.colorScheme).toBe(colorScheme);
  });
});
