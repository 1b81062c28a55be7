// A drop zone keeps its highlight while a drag is anywhere inside it and loses it when the drag
// goes out, leaves the window, is dropped anywhere or ends: with the web view's order of events
// (enter the new element, then leave the old one naming nothing) and a browser's (each naming the
// other), and when the element under a resting drag is drawn anew.

import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fireDrag, textTransfer } from "../testing/dropTransfer";
import { useExternalContentDrop } from "./useExternalContentDrop";

const text = textTransfer({ "text/plain": "milk" });

function Zone({ version = 0 }: { version?: number }) {
  const zone = useExternalContentDrop({ onCapture: () => undefined });
  return (
    <>
      <div data-testid="zone" data-over={zone.isExternalDragOver || undefined} {...zone.dropZoneProps}>
        <p data-testid="child">
          <span key={version} data-testid={`card-${version}`}>
            card
          </span>
        </p>
      </div>
      <p data-testid="outside">outside</p>
    </>
  );
}

type Name = "zone" | "child" | "outside" | "card-0";
type Step = ["dragenter" | "dragleave" | "drop" | "dragend", Name | "document", Name | null];

const play = (steps: Step[]) => {
  for (const [type, at, related] of steps) {
    const target = at === "document" ? document : screen.getByTestId(at);
    fireDrag(type, target, text, related ? screen.getByTestId(related) : null);
  }
};

const webViewIntoChild: Step[] = [
  ["dragenter", "zone", null],
  ["dragenter", "child", null],
  ["dragleave", "zone", null],
];
const browserIntoChild: Step[] = [
  ["dragenter", "zone", "outside"],
  ["dragleave", "outside", "zone"],
  ["dragenter", "child", "zone"],
  ["dragleave", "zone", "child"],
];

describe("a drag inside a drop zone", () => {
  it.each<[string, Step[], boolean]>([
    ["the web view: the last move enters a child", webViewIntoChild, true],
    ["a browser: the last move enters a child", browserIntoChild, true],
    ["the web view: back from the child to the zone", [...webViewIntoChild, ["dragenter", "zone", null], ["dragleave", "child", null]], true],
    ["a browser: back from the child to the zone", [...browserIntoChild, ["dragenter", "zone", "child"], ["dragleave", "child", "zone"]], true],
    ["the web view: from the child out to the page", [...webViewIntoChild, ["dragenter", "outside", null], ["dragleave", "child", null]], false],
    ["a browser: from the child out to the page", [...browserIntoChild, ["dragenter", "outside", "child"], ["dragleave", "child", "outside"]], false],
    ["from the child out of the window", [...webViewIntoChild, ["dragleave", "child", null]], false],
    ["dropped on another zone that keeps the drop to itself", [...webViewIntoChild, ["drop", "document", null]], false],
    ["a drag of the page's own that ended", [...browserIntoChild, ["dragend", "document", null]], false],
  ])("%s", (_, steps, highlighted) => {
    render(<Zone />);
    play(steps);
    expect(screen.getByTestId("zone").hasAttribute("data-over")).toBe(highlighted);
  });

  it("ends with a drop on the zone, and starts again with the next drag", () => {
    render(<Zone />);
    play(webViewIntoChild);
    fireEvent.drop(screen.getByTestId("child"), { dataTransfer: text });
    expect(screen.getByTestId("zone")).not.toHaveAttribute("data-over");
    play(browserIntoChild);
    expect(screen.getByTestId("zone")).toHaveAttribute("data-over");
  });

  // The web view keeps sending the leave to the element it last entered, even once that element
  // has left the document; the page around never hears it.
  it("keeps the highlight while the card under a resting drag is drawn anew, and ends it at that card's leave", () => {
    const { rerender } = render(<Zone />);
    play([["dragenter", "zone", null], ["dragenter", "card-0", null], ["dragleave", "zone", null]]);
    const card = screen.getByTestId("card-0");
    rerender(<Zone version={1} />);
    expect(card.isConnected).toBe(false);
    expect(screen.getByTestId("zone")).toHaveAttribute("data-over");
    fireDrag("dragleave", card, text);
    expect(screen.getByTestId("zone")).not.toHaveAttribute("data-over");
  });
});
