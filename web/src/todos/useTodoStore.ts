"use client";

import type { Dispatch, SetStateAction } from "react";
import { useDomainState, type DomainWindowStore } from "@/data/useDomainState";
import { TODOS_STORAGE_KEY, loadTodos, saveTodos } from "./todoStore";
import type { TodosByDate } from "./todoRecords";
import { keepUnchangedTodos } from "@/data/unchangedRecords";

const todoWindowStore: DomainWindowStore<TodosByDate, undefined> = {
  domain: "todos",
  storageKey: TODOS_STORAGE_KEY,
  empty: {},
  load: loadTodos,
  save: (map, _options, onSaved) => saveTodos(map, onSaved),
  keepUnchanged: keepUnchangedTodos,
};

/**
 * A window's copy of the todos and its setter, which takes a map or an updater and saves what it
 * sets. Reloaded when the bus announces todos, on focus, on showing and on the storage event of
 * the todos key; a reloaded map is not saved back.
 */
export function useTodoStore(): [TodosByDate, Dispatch<SetStateAction<TodosByDate>>] {
  const { value, commit } = useDomainState(todoWindowStore);
  return [value, commit];
}
