"use client";

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { MutableRefObject, ReactNode } from "react";
import type { BulkHandlers, BulkItemKind } from "./bulkHandlers";

type IdSet = ReadonlySet<string>;

/** Ids per kind, as a bulk action covered them. */
export type SelectedIds = Partial<Record<BulkItemKind, Iterable<string>>>;

export type MultiSelectState = {
  selectedTodoIds: IdSet;
  selectedMemoIds: IdSet;
  selectedTrayIds: IdSet;
  selectedTrayItemIds: IdSet;
  toggleTodo: (id: string) => void;
  toggleMemo: (id: string) => void;
  toggleTray: (id: string) => void;
  toggleTrayItem: (id: string) => void;
  clearTrayItemSelections: (ids: Iterable<string>) => void;
  /** Deselects these ids only: what a bulk action acted on, not what was selected since. */
  clearSelected: (ids: SelectedIds) => void;
  clearSelection: () => void;
};

type HandlerRef = MutableRefObject<BulkHandlers | null>;

export type BulkHandlerRegistry = {
  todoBulkHandlersRef: HandlerRef;
  memoBulkHandlersRef: HandlerRef;
  trayBulkHandlersRef: HandlerRef;
  trayItemBulkHandlersRef: HandlerRef;
};

type MultiSelectContextValue = { state: MultiSelectState; registry: BulkHandlerRegistry };

const EMPTY: IdSet = new Set<string>();
const nothing = () => {};
const OUTSIDE_STATE: MultiSelectState = {
  selectedTodoIds: EMPTY,
  selectedMemoIds: EMPTY,
  selectedTrayIds: EMPTY,
  selectedTrayItemIds: EMPTY,
  toggleTodo: nothing,
  toggleMemo: nothing,
  toggleTray: nothing,
  toggleTrayItem: nothing,
  clearTrayItemSelections: nothing,
  clearSelected: nothing,
  clearSelection: nothing,
};

const MultiSelectContext = createContext<MultiSelectContextValue | null>(null);

/** The set without `ids`; the same object when none of them was in it, so nothing re-renders. */
function without(set: IdSet, ids: Iterable<string> | undefined): IdSet {
  if (!ids) return set;
  const gone = new Set(ids);
  return [...set].some((id) => gone.has(id)) ? new Set([...set].filter((id) => !gone.has(id))) : set;
}

function toggled(set: IdSet, id: string): IdSet {
  const next = new Set(set);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

/** One selection per window page, over todos, memos, trays and single tray items. */
export function MultiSelectProvider({ children }: { children: ReactNode }) {
  const [todos, setTodos] = useState<IdSet>(EMPTY);
  const [memos, setMemos] = useState<IdSet>(EMPTY);
  const [trays, setTrays] = useState<IdSet>(EMPTY);
  const [trayItems, setTrayItems] = useState<IdSet>(EMPTY);
  const todoBulkHandlersRef = useRef<BulkHandlers | null>(null);
  const memoBulkHandlersRef = useRef<BulkHandlers | null>(null);
  const trayBulkHandlersRef = useRef<BulkHandlers | null>(null);
  const trayItemBulkHandlersRef = useRef<BulkHandlers | null>(null);

  const toggleTodo = useCallback((id: string) => setTodos((set) => toggled(set, id)), []);
  const toggleMemo = useCallback((id: string) => setMemos((set) => toggled(set, id)), []);
  const toggleTray = useCallback((id: string) => setTrays((set) => toggled(set, id)), []);
  const toggleTrayItem = useCallback((id: string) => setTrayItems((set) => toggled(set, id)), []);
  const clearTrayItemSelections = useCallback((ids: Iterable<string>) => {
    const gone = [...ids];
    setTrayItems((set) => without(set, gone));
  }, []);
  const clearSelected = useCallback((ids: SelectedIds) => {
    const listed = (kind: BulkItemKind) => (ids[kind] ? [...ids[kind]] : undefined);
    const [todoIds, memoIds, trayIds, trayItemIds] = [listed("todo"), listed("memo"), listed("tray"), listed("trayItem")];
    setTodos((set) => without(set, todoIds));
    setMemos((set) => without(set, memoIds));
    setTrays((set) => without(set, trayIds));
    setTrayItems((set) => without(set, trayItemIds));
  }, []);
  const clearSelection = useCallback(() => {
    setTodos(EMPTY);
    setMemos(EMPTY);
    setTrays(EMPTY);
    setTrayItems(EMPTY);
  }, []);

  const registry = useMemo<BulkHandlerRegistry>(
    () => ({ todoBulkHandlersRef, memoBulkHandlersRef, trayBulkHandlersRef, trayItemBulkHandlersRef }),
    [],
  );
  const value = useMemo<MultiSelectContextValue>(
    () => ({
      state: {
        selectedTodoIds: todos,
        selectedMemoIds: memos,
        selectedTrayIds: trays,
        selectedTrayItemIds: trayItems,
        toggleTodo,
        toggleMemo,
        toggleTray,
        toggleTrayItem,
        clearTrayItemSelections,
        clearSelected,
        clearSelection,
      },
      registry,
    }),
    [todos, memos, trays, trayItems, toggleTodo, toggleMemo, toggleTray, toggleTrayItem, clearTrayItemSelections, clearSelected, clearSelection, registry],
  );
  return <MultiSelectContext.Provider value={value}>{children}</MultiSelectContext.Provider>;
}

/** The selection; outside a provider empty sets and functions that do nothing. */
export function useMultiSelect(): MultiSelectState {
  return useContext(MultiSelectContext)?.state ?? OUTSIDE_STATE;
}

export function selectionSize(state: MultiSelectState): number {
  return (
    state.selectedTodoIds.size + state.selectedMemoIds.size + state.selectedTrayIds.size + state.selectedTrayItemIds.size
  );
}

const OUTSIDE_REGISTRY: BulkHandlerRegistry = {
  todoBulkHandlersRef: { current: null },
  memoBulkHandlersRef: { current: null },
  trayBulkHandlersRef: { current: null },
  trayItemBulkHandlersRef: { current: null },
};

export function useBulkHandlerRegistry(): BulkHandlerRegistry {
  return useContext(MultiSelectContext)?.registry ?? OUTSIDE_REGISTRY;
}

const SLOT: Record<BulkItemKind, keyof BulkHandlerRegistry> = {
  todo: "todoBulkHandlersRef",
  memo: "memoBulkHandlersRef",
  tray: "trayBulkHandlersRef",
  trayItem: "trayItemBulkHandlersRef",
};

/**
 * Registers a list's handler object for its kind. The list that registered last holds the slot;
 * its unmount clears the slot unless another list has taken it since. Null registers nothing.
 */
export function useRegisterBulkHandlers(kind: BulkItemKind, handlers: BulkHandlers | null): void {
  const registry = useBulkHandlerRegistry();
  const ref = registry[SLOT[kind]];
  useEffect(() => {
    if (handlers) ref.current = handlers;
  }, [ref, handlers]);
  useEffect(
    () => () => {
      if (ref.current === handlers) ref.current = null;
    },
    [ref, handlers],
  );
}
