"use client";

import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { useDataStorageSync } from "@/data/storageChangeBus";
import { useDomainReloads } from "@/data/useDomainReloads";
import { TODOS_STORAGE_KEY, loadTodos, saveTodos } from "./todoStore";
import type { TodosByDate } from "./todoRecords";
import { keepUnchangedTodos } from "@/data/unchangedRecords";

/**
 * A window's copy of the todos: loaded at mount, saved after every change made through the
 * setter, and reloaded when the bus announces todos, when the window gains focus, when the
 * document becomes visible and on the storage event of the todos key. A reloaded map is not
 * saved back, and one equal to the shown map draws nothing.
 */
export function useTodoStore(): [TodosByDate, Dispatch<SetStateAction<TodosByDate>>] {
  const [todos, setTodos] = useState<TodosByDate>({});
  // The map that came from storage; only a map other than that one is saved.
  const loaded = useRef<TodosByDate>(todos);

  // The shown map, so a reload keeps the todo objects that did not change.
  const shown = useRef(todos);
  shown.current = todos;
  const reload = useCallback(() => {
    const map = keepUnchangedTodos(shown.current, loadTodos());
    loaded.current = map;
    if (map === shown.current) return;
    shown.current = map;
    setTodos(map);
  }, []);

  useDomainReloads(TODOS_STORAGE_KEY, reload);

  useDataStorageSync({ todos: reload });

  useEffect(() => {
    if (todos !== loaded.current) saveTodos(todos);
  }, [todos]);

  return [todos, setTodos];
}
