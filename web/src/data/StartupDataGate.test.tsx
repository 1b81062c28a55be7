// The start-up data gate shows nothing until the document's start-up work has ended, and every
// gate of the document waits on one and the same run of that work.

import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { StartupDataGate } from "./StartupDataGate";

const run = vi.hoisted(() => {
  let finish: () => void = () => undefined;
  const started = new Promise<void>((resolve) => {
    finish = resolve;
  });
  return { calls: 0, started, finish: () => finish() };
});

vi.mock("./startupRun", () => ({
  runStartupDataChecks: () => {
    run.calls += 1;
    return run.started;
  },
}));

describe("StartupDataGate", () => {
  it("opens every gate of the document when the one start-up run has ended", async () => {
    const first = render(
      <StartupDataGate>
        <p>panel</p>
      </StartupDataGate>,
    );
    render(
      <StartupDataGate>
        <p>toasts</p>
      </StartupDataGate>,
    );
    expect(first.container).toBeEmptyDOMElement();
    expect(screen.queryByText("toasts")).toBeNull();

    await act(async () => {
      run.finish();
      await run.started;
    });
    expect(screen.getByText("panel")).toBeInTheDocument();
    expect(screen.getByText("toasts")).toBeInTheDocument();

    // A gate mounted later, as after a client navigation, does not run the start-up work again.
    render(
      <StartupDataGate>
        <p>later</p>
      </StartupDataGate>,
    );
    expect(await screen.findByText("later")).toBeInTheDocument();
    expect(run.calls).toBe(1);
  });
});
