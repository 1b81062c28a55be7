"use client";

import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { useDataStorageSync } from "./storageChangeBus";
import { TODOS_STORAGE_KEY, loadTodos, saveTodos } from "./todoStore";
import type { TodosByDate } from "./todoRecords";

/**
 * A window's copy of the todos: loaded at mount, saved after every change made through the
 * setter, and reloaded when the bus announces todos, when the window gains focus, when the
 * document becomes visible and on the storage event of the todos key. A reloaded map is not
 * saved back.
 */
export function useTodoStore(): [TodosByDate, Dispatch<SetStateAction<TodosByDate>>] {
  const [todos, setTodos] = useState<TodosByDate>({});
  // The map that came from storage; only a map other than that one is saved.
  const loaded = useRef<TodosByDate>(todos);

  const reload = useCallback(() => {
    const map = loadTodos();
    loaded.current = map;
    setTodos(map);
  }, []);

  useEffect(() => {
    reload();
    const onStorage = (event: StorageEvent) => {
      if (event.key === TODOS_STORAGE_KEY || event.key === null) reload();
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") reload();
    };
    window.addEventListener("focus", reload);
    window.addEventListener("storage", onStorage);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("focus", reload);
      window.removeEventListener("storage", onStorage);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [reload]);

  useDataStorageSync({ todos: reload });

  useEffect(() => {
    if (todos !== loaded.current) saveTodos(todos);
  }, [todos]);

  return [todos, setTodos];
}
