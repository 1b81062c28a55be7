import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import {
  externalPayloadTextForTodo,
  externalPayloadToNoteContent,
  insertMemoDropChunk,
  insertTodoDropText,
} from "./externalDrop";
import { caretOffsetInTextElement } from "./caretOffset";
import { useExternalContentDrop } from "./useExternalContentDrop";
import { getAppToastState } from "@/core/toasts/toastState";
import { installFakeHost } from "@/shell/testing/fakeHost";

function dataTransfer(data: Record<string, string>, extraTypes: string[] = []) {
  return {
    types: [...extraTypes, ...Object.keys(data)],
    getData: (type: string) => data[type] ?? "",
    dropEffect: "none",
  };
}

/** A todo row and a memo card as the real targets use the drop zone. */
function Targets({ enabled = true }: { enabled?: boolean }) {
  const [todo, setTodo] = useState("buy");
  const [memo, setMemo] = useState("first note");
  const todoZone = useExternalContentDrop({
    enabled,
    onCapture: (payload) => setTodo((text) => insertTodoDropText(text, externalPayloadTextForTodo(payload), null, false)),
  });
  const memoZone = useExternalContentDrop({
    enabled,
    onCapture: (payload) => setMemo((text) => insertMemoDropChunk(text, externalPayloadToNoteContent(payload), null, false)),
  });
  return (
    <>
      <div data-testid="todo" data-over={todoZone.isExternalDragOver || undefined} {...todoZone.dropZoneProps}>
        <span>{todo}</span>
      </div>
      <div data-testid="memo" data-over={memoZone.isExternalDragOver || undefined} {...memoZone.dropZoneProps}>
        <p>{memo}</p>
      </div>
      <p data-testid="outside">outside</p>
    </>
  );
}

describe("content drops onto todos and memos", () => {
  it("joins dropped lines into the todo's text and highlights while over it", () => {
    render(<Targets />);
    const todo = screen.getByTestId("todo");
    const dt = dataTransfer({ "text/plain": "  milk\r\n now " });
    const over = fireEvent.dragOver(todo.querySelector("span")!, { dataTransfer: dt });
    expect(over).toBe(false); // the default was prevented: the drop is accepted
    expect(dt.dropEffect).toBe("copy");
    expect(todo).toHaveAttribute("data-over");
    fireEvent.drop(todo, { dataTransfer: dt });
    expect(todo).toHaveTextContent("buy milk now");
    expect(todo).not.toHaveAttribute("data-over");
  });

  // The web view sends no drag-over to an element that let the drag-enter pass, and hands the drop
  // only to a page that took the last enter or over: a drag whose last move enters a new element
  // inside the zone must be taken on that enter.
  it.each([
    ["todo", "span", "buy milk now"],
    ["memo", "p", "first note\n\nmilk\n now"],
  ])("takes a drag on the enter into the %s's inner element, with no drag-over after it", (zone, inner, text) => {
    render(<Targets />);
    const target = screen.getByTestId(zone);
    const dt = dataTransfer({ "text/plain": "milk\n now" });
    expect(fireEvent.dragEnter(target.querySelector(inner)!, { dataTransfer: dt })).toBe(false);
    expect(dt.dropEffect).toBe("copy");
    expect(target).toHaveAttribute("data-over");
    fireEvent.drop(target.querySelector(inner)!, { dataTransfer: dt });
    expect(target.querySelector(inner)!.textContent).toBe(text);
  });

  it("adds a link's text and address to a memo, and a bare address alone", () => {
    render(<Targets />);
    const memo = screen.getByTestId("memo");
    fireEvent.drop(memo, {
      dataTransfer: dataTransfer({
        "text/uri-list": "https://example.com/guide",
        "text/plain": "The guide",
      }),
    });
    expect(memo.querySelector("p")!.textContent).toBe("first note\n\nThe guide\n\nhttps://example.com/guide");
    fireEvent.drop(memo, { dataTransfer: dataTransfer({ "text/plain": "https://example.com/" }) });
    expect(memo.querySelector("p")!.textContent).toMatch(/https:\/\/example\.com\/guide\n\nhttps:\/\/example\.com\/$/);
  });

  it("does not take a drag or a drop of files only, and nothing while disabled", () => {
    const { rerender } = render(<Targets />);
    const todo = screen.getByTestId("todo");
    // A drag of files as the shell shows it to the page: "Files" alone, never its list of paths.
    const files = dataTransfer({}, ["Files"]);
    expect(fireEvent.dragEnter(todo, { dataTransfer: files })).toBe(true);
    expect(fireEvent.dragOver(todo, { dataTransfer: files })).toBe(true);
    expect(todo).not.toHaveAttribute("data-over");
    // A drop of files only is not taken either: its source is told it was refused.
    for (const zone of ["todo", "memo"]) {
      expect(fireEvent.drop(screen.getByTestId(zone), { dataTransfer: dataTransfer({}, ["Files"]) }), zone).toBe(true);
    }

    rerender(<Targets enabled={false} />);
    const text = dataTransfer({ "text/plain": "milk" });
    expect(fireEvent.dragEnter(todo, { dataTransfer: text })).toBe(true);
    expect(fireEvent.dragOver(todo, { dataTransfer: text })).toBe(true);
    expect(todo).not.toHaveAttribute("data-over");
    expect(fireEvent.drop(todo, { dataTransfer: text })).toBe(true);
    expect(todo).toHaveTextContent(/^buy$/);
  });

  it("takes nothing while a backup import changes the data, and says so; once it is done a drop is taken", () => {
    const host = installFakeHost();
    let held: string | null = "import";
    (window.__OMBRELUTE_IPC__ as { dropHold?: unknown }).dropHold = () => held;
    try {
      render(<Targets />);
      for (const zone of ["todo", "memo"]) {
        expect(fireEvent.drop(screen.getByTestId(zone), { dataTransfer: dataTransfer({ "text/plain": "milk" }) }), zone).toBe(true);
      }
      expect(screen.getByTestId("todo")).toHaveTextContent(/^buy$/);
      expect(screen.getByTestId("memo")).toHaveTextContent(/^first note$/);
      expect(getAppToastState()).toEqual({ kind: "warning", message: { key: "dropImportRunning", files: false } });
      held = null;
      expect(fireEvent.drop(screen.getByTestId("todo"), { dataTransfer: dataTransfer({ "text/plain": "milk" }) })).toBe(false);
      expect(screen.getByTestId("todo")).toHaveTextContent("buy milk");
    } finally {
      host.uninstall();
    }
  });

  it("clears the highlight only when the pointer leaves the zone", () => {
    render(<Targets />);
    const todo = screen.getByTestId("todo");
    fireEvent.dragOver(todo, { dataTransfer: dataTransfer({ "text/plain": "x" }) });
    // jsdom has no drag events that carry a related target; a mouse event of the same name does.
    const leave = (to: Element) => fireEvent(todo, new MouseEvent("dragleave", { bubbles: true, relatedTarget: to }));
    leave(todo.querySelector("span")!);
    expect(todo).toHaveAttribute("data-over");
    leave(screen.getByTestId("outside"));
    expect(todo).not.toHaveAttribute("data-over");
  });
});

describe("caret offset under a point", () => {
  // jsdom has neither caret query; each test installs the form it needs.
  const doc = document as unknown as Record<"caretRangeFromPoint" | "caretPositionFromPoint", unknown>;
  afterEach(() => {
    delete doc.caretRangeFromPoint;
    delete doc.caretPositionFromPoint;
  });

  it("counts the element's characters before the caret, in either form of the query", () => {
    render(
      <p data-testid="text">
        buy <b>fresh</b> milk
      </p>,
    );
    const element = screen.getByTestId("text");
    const milk = element.lastChild as Node;
    doc.caretRangeFromPoint = () => {
      const range = document.createRange();
      range.setStart(milk, 2);
      return range;
    };
    expect(caretOffsetInTextElement(element, 1, 1)).toBe("buy fresh ".length + 1);
    delete doc.caretRangeFromPoint;
    doc.caretPositionFromPoint = () => ({ offsetNode: element.querySelector("b")!.firstChild, offset: 3 });
    expect(caretOffsetInTextElement(element, 1, 1)).toBe("buy fre".length);
    doc.caretPositionFromPoint = () => ({ offsetNode: document.body, offset: 0 });
    expect(caretOffsetInTextElement(element, 1, 1)).toBeNull();
  });

  it("answers null without a caret query", () => {
    render(<p data-testid="text">x</p>);
    expect(caretOffsetInTextElement(screen.getByTestId("text"), 0, 0)).toBeNull();
  });
});
