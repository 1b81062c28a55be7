// The page's drop guards: a drop of the page's own drag that the web view hands to a drag-over
// target which left the document meanwhile still reaches the zone around it, once, with its own
// data (and the drop's default is prevented, as the zone prevented it); a drop on a target still
// in the document is left alone; a drop from another program that no zone took is logged.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "@/shell/testing/fakeHost";
import { UNTAKEN_DROP_EVENT } from "@/shell/fileDrop";
import { installDropGuards } from "./dropGuards";
import { useExternalContentDrop } from "./useExternalContentDrop";

const lines: string[] = [];
vi.mock("@/core/perfLog/perfLogLine", () => ({ perfLogLine: (line: string) => lines.push(line) }));

const dataTransfer = (text: string) => ({ types: ["text/plain"], getData: (type: string) => (type === "text/plain" ? text : ""), dropEffect: "none" });

/** A memo-like zone whose body is drawn anew (a new element) at each version. */
function Zones({ version }: { version: number }) {
  const [taken, setTaken] = useState<string[]>([]);
  const zone = useExternalContentDrop({ onCapture: (payload) => setTaken((list) => [...list, payload.text]) });
  return (
    <>
      <div data-testid="zone" {...zone.dropZoneProps}>
        <p key={version} data-testid={`body-${version}`}>
          <span>note {version}</span>
        </p>
      </div>
      <output data-testid="taken">{taken.join("|")}</output>
    </>
  );
}

describe("drop guards", () => {
  let uninstall: () => void = () => undefined;
  let host: FakeHost | undefined;
  beforeEach(() => {
    lines.length = 0;
  });
  afterEach(() => {
    uninstall();
    host?.uninstall();
    host = undefined;
  });

  it("sends a drop that lands on a node replaced during the drag to the zone around it", () => {
    uninstall = installDropGuards(document);
    const { rerender } = render(<Zones version={1} />);
    const target = screen.getByText("note 1");
    const dt = dataTransfer("dropped while the note was drawn again");
    fireEvent.dragEnter(target, { dataTransfer: dt });
    fireEvent.dragOver(target, { dataTransfer: dt });
    rerender(<Zones version={2} />);
    expect(target.isConnected).toBe(false);

    const drop = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(drop, "dataTransfer", { value: dt });
    act(() => {
      target.dispatchEvent(drop);
    });
    expect(screen.getByTestId("taken").textContent).toBe("dropped while the note was drawn again");
    expect(drop.defaultPrevented).toBe(true);
    expect(lines).toEqual(["drop-stranded resent=1"]);
  });

  it("leaves a drop on a target still in the document to the page: the zone takes it once", () => {
    uninstall = installDropGuards(document);
    render(<Zones version={1} />);
    const target = screen.getByText("note 1");
    const dt = dataTransfer("once");
    fireEvent.dragOver(target, { dataTransfer: dt });
    fireEvent.drop(target, { dataTransfer: dt });
    expect(screen.getByTestId("taken").textContent).toBe("once");
    expect(lines).toEqual([]);
  });

  it("logs every drop of files or text that no drop zone took", () => {
    host = installFakeHost();
    uninstall = installDropGuards(document);
    host.dispatch(UNTAKEN_DROP_EVENT, { kind: "files", dropId: 7, files: 3, leftOut: 2 });
    host.dispatch(UNTAKEN_DROP_EVENT, { kind: "text", dropId: null, files: 0, leftOut: 0 });
    expect(lines).toEqual(["drop-untaken kind=files id=7 files=3 left_out=2", "drop-untaken kind=text"]);
    uninstall();
    uninstall = () => undefined;
    expect(host.listenerCount(UNTAKEN_DROP_EVENT)).toBe(0);
  });
});
