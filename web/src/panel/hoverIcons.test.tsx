// The icons of a todo row's and a memo card's hidden buttons (the selection circle, the pin menu's
// dots) are left out of a long list's first draw and come in when the item is first pointed at
// or focused, so they are there by the time the buttons fade in; a selected item shows its check
// at once.

import { fireEvent, render } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "@/core/i18n/I18nProvider";
import { LOCALE_STORAGE_KEY } from "@/core/i18n/locales";
import { storedMemo } from "@/data/testing/memos";
import MemoCard from "./memos/MemoCard";
import { TodoRow } from "./todos/TodoRow";

vi.mock("@/diagnostics/perfLogLine", () => ({ perfLogLine: () => undefined }));

MotionGlobalConfig.skipAnimations = true;

beforeEach(() => window.localStorage.setItem(LOCALE_STORAGE_KEY, "en"));
afterEach(() => window.localStorage.clear());

const noop = () => {};

function todoRow(selected: boolean) {
  const todo = { id: "t", text: "task", completed: false, createdAt: 1, updatedAt: 1 };
  const view = render(
    <I18nProvider>
      <ul>
        <TodoRow
          todo={todo}
          sortable
          selected={selected}
          settled={false}
          ticking={false}
          exit="none"
          editing={false}
          draft=""
          onCheck={noop}
          onToggleSelect={noop}
          onTogglePin={noop}
          onStartEdit={noop}
          onDraftChange={noop}
          onEditKey={noop}
          onEditBlur={noop}
          onEditFocus={noop}
          onDropText={noop}
        />
      </ul>
    </I18nProvider>,
  );
  const item = view.container.querySelector<HTMLElement>("[data-todo-row]")!;
  return { item, focusable: item.querySelector<HTMLElement>("span[role=button]")! };
}

function memoCard(selected: boolean) {
  const view = render(
    <I18nProvider>
      <MemoCard memo={storedMemo("m")} onUpdate={noop} onTogglePin={noop} onColorChange={noop} selected={selected} onToggleSelect={noop} />
    </I18nProvider>,
  );
  const item = view.container.querySelector<HTMLElement>("[data-memo-card]")!;
  return { item, focusable: item.querySelector<HTMLElement>("textarea")! };
}

const icon = (item: HTMLElement, name: string) => item.querySelector(`svg.lucide-${name}`) !== null;

describe("icons of an item's hidden buttons", () => {
  const items = { "todo row": todoRow, "memo card": memoCard };
  const engagements = {
    "none yet": () => {},
    "the pointer enters": (item: HTMLElement) => fireEvent.mouseEnter(item),
    "the keyboard focuses it": (_: HTMLElement, focusable: HTMLElement) => fireEvent.focus(focusable),
  };

  it.each(
    Object.keys(items).flatMap((kind) =>
      Object.keys(engagements).map((engagement) => [kind as keyof typeof items, engagement as keyof typeof engagements] as const),
    ),
  )("%s, %s", (kind, engagement) => {
    const { item, focusable } = items[kind](false);
    // The selection toggle, and the card's menu trigger, are there from the first draw (a todo
    // row's whole pin menu comes in with the first pointer or focus).
    expect(item.querySelector("[data-selection-toggle]")).not.toBeNull();
    if (kind === "memo card") expect(item.querySelector("[aria-haspopup=menu]")).not.toBeNull();
    engagements[engagement](item, focusable);
    const shown = engagement !== "none yet";
    expect(icon(item, "circle")).toBe(shown);
    expect(icon(item, "ellipsis")).toBe(shown);
    expect(icon(item, "circle-check")).toBe(false);
  });

  it.each(Object.keys(items) as (keyof typeof items)[])("%s, selected: its check shows before any pointer or focus", (kind) => {
    const { item } = items[kind](true);
    expect(icon(item, "circle-check")).toBe(true);
  });
});
