import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { loadable } from "./loadable";

function Greeting({ name }: { name: string }) {
  return <p>Hello {name}</p>;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe("loadable", () => {
  it("draws its siblings at once and itself once its code arrives, loading it only once", async () => {
    const code = deferred<typeof Greeting>();
    const load = vi.fn(() => code.promise);
    const { Component } = loadable(load);
    render(
      <div>
        <span>beside</span>
        <Component name="panel" />
        <Component name="board" />
      </div>,
    );
    expect(screen.getByText("beside")).toBeTruthy();
    expect(screen.queryByText(/Hello/)).toBeNull();
    await act(async () => code.resolve(Greeting));
    expect(screen.getByText("Hello panel")).toBeTruthy();
    expect(screen.getByText("Hello board")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("draws in its first render once preloaded", async () => {
    const { Component, preload } = loadable(() => Promise.resolve(Greeting));
    await preload();
    render(<Component name="now" />);
    expect(screen.getByText("Hello now")).toBeTruthy();
  });

  it("tries again at the next use after a failed load", async () => {
    const load = vi.fn<() => Promise<typeof Greeting>>().mockRejectedValueOnce(new Error("gone")).mockResolvedValue(Greeting);
    const { Component, preload } = loadable(load);
    await preload();
    const first = render(<Component name="first" />);
    await act(async () => undefined);
    expect(screen.getByText("Hello first")).toBeTruthy();
    first.unmount();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
