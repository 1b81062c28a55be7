// The board page's first show of its own window: shown and focused two frames after the mount,
// and never after the window was put away before that (the page's close or minimize, or the
// window manager's close, seen as the document turning hidden), after the page went away, or when
// the opener has already shown it (the user may have gone to another window since).

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadWindow } from "@/shell/modules";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { showBoardWindowWhenPainted } from "./boardFirstShow";
import { hideIntegratedBoardWindow, minimizeIntegratedBoardWindow } from "./boardWindowControls";

let host: FakeHost;
let visibility: DocumentVisibilityState;
let shownByOpener: boolean;

function turnDocument(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event("visibilitychange"));
}

/** Long enough for two frames, on the display or on the hidden document's timer. */
const afterFrames = () => new Promise((resolve) => setTimeout(resolve, 120));

beforeAll(async () => {
  await loadWindow();
});

beforeEach(() => {
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  shownByOpener = false;
  host = installFakeHost({ label: "integrated-board" });
  for (const op of ["show", "set_focus"]) host.handle(`plugin:window|${op}`, () => null);
  host.handle("plugin:window|is_visible", () => shownByOpener);
  host.handle("hide_integrated_board_window", () => null);
  host.handle("minimize_integrated_board_window", () => null);
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

describe("the board page's first show", () => {
  const cases: Array<{ name: string; meanwhile: (cancel: () => void) => void; shows: number }> = [
    { name: "nothing happens before the frames: shown and focused", meanwhile: () => {}, shows: 1 },
    { name: "the close button is pressed", meanwhile: () => void hideIntegratedBoardWindow(), shows: 0 },
    { name: "the minimize button is pressed", meanwhile: () => void minimizeIntegratedBoardWindow(), shows: 0 },
    // The opener's raise showed it, then the window manager's close hid it.
    { name: "the document turns visible, then hidden", meanwhile: () => (turnDocument("visible"), turnDocument("hidden")), shows: 0 },
    { name: "the page unmounts", meanwhile: (cancel) => cancel(), shows: 0 },
    // The opener's raise came first: the focus stays wherever the user has put it since.
    { name: "the opener shows the window first", meanwhile: () => (shownByOpener = true), shows: 0 },
  ];
  it.each(cases)("$name", async ({ meanwhile, shows }) => {
    const cancel = showBoardWindowWhenPainted();
    meanwhile(cancel);
    await afterFrames();
    expect(host.callsOf("plugin:window|show")).toHaveLength(shows);
    expect(host.callsOf("plugin:window|set_focus")).toHaveLength(shows);
    cancel();
  });

  it("gives no focus (which would map the window again) when closed while the show is on its way", async () => {
    host.handle("plugin:window|show", () => {
      void hideIntegratedBoardWindow();
      return null;
    });
    const cancel = showBoardWindowWhenPainted();
    await afterFrames();
    expect(host.callsOf("plugin:window|show")).toHaveLength(1);
    expect(host.callsOf("hide_integrated_board_window")).toHaveLength(1);
    expect(host.callsOf("plugin:window|set_focus")).toHaveLength(0);
    cancel();
  });

  it("still shows a window created hidden, whose frames run on the timer", async () => {
    visibility = "hidden";
    const cancel = showBoardWindowWhenPainted();
    await afterFrames();
    expect(host.callsOf("plugin:window|show")).toHaveLength(1);
    cancel();
  });
});
