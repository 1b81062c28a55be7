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
  runStartupWork: () => {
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

  // The run's commands go out while the rest of the page still loads: inside the host the run
  // starts when the module is evaluated, before any gate mounts; outside it waits for a gate.
  it.each([
    { host: true, callsBeforeMount: 1 },
    { host: false, callsBeforeMount: 0 },
  ])("starts the run at module evaluation only inside the host (host: $host)", async ({ host, callsBeforeMount }) => {
    vi.resetModules();
    const callsBefore = run.calls;
    if (host) window.__OMBRELUTE__ = { version: "test" };
    try {
      const fresh = await import("./StartupDataGate");
      expect(run.calls - callsBefore).toBe(callsBeforeMount);
      await act(async () => {
        render(
          <fresh.StartupDataGate>
            <p>mounted</p>
          </fresh.StartupDataGate>,
        );
      });
      expect(run.calls - callsBefore).toBe(1);
      expect(screen.getByText("mounted")).toBeInTheDocument();
    } finally {
      delete window.__OMBRELUTE__;
    }
  });
});
