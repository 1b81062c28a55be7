"use client";

import { useEffect } from "react";
import { perfLogLine } from "@/core/perfLog/perfLogLine";
import { quitApplication } from "@/panel/quitApplication";
import { trayAutomation, type TrayAutomation } from "./trayAutomation";
import { recordMainWrite } from "@/data/snapshotQueue";
import { notifyDataStorageChanged, useDataStorageSync, type DataStorageChange } from "@/data/storageChangeBus";
import { WidgetStoreProbe, type WidgetStoreAccess } from "./WidgetStoreProbe";
import type { TodosByDate } from "@/todos/todoRecords";
import { saveTodos } from "@/todos/todoStore";
import { useTodoStore } from "@/todos/useTodoStore";

// What an end-to-end check may reach in a page: the data layer's entry points (the trays' among
// them), and what the bus and the web platform's storage events delivered to this window.
type AutomationData = {
  notices: Array<{ domain: string; notice: DataStorageChange }>;
  storageEvents: Array<{ key: string | null; newValue: string | null }>;
  notifyDataStorageChanged: typeof notifyDataStorageChanged;
  recordMainWrite: typeof recordMainWrite;
  quitApplication: typeof quitApplication;
  perfLogLine: typeof perfLogLine;
  /** The window's copy of the widget list, once it has loaded. */
  widgetStore?: WidgetStoreAccess;
  saveTodos: typeof saveTodos;
  /** This window's todo state, as a todo view would hold it. */
  todos: TodosByDate;
  trays: TrayAutomation;
};

declare global {
  interface Window {
    __ombreluteAutomation?: AutomationData;
  }
}

/**
 * Exposes the data layer on `window.__ombreluteAutomation` so the end-to-end checks drive it as the
 * stores do. Mounted by `AutomationProbeLoader` in a page driven by WebDriver only.
 */
export function AutomationDataProbe() {
  useEffect(() => {
    const access: AutomationData = {
      notices: [],
      storageEvents: [],
      notifyDataStorageChanged,
      recordMainWrite,
      quitApplication,
      perfLogLine,
      saveTodos,
      todos: {},
      trays: trayAutomation,
    };
    if (widgetStoreAccess) access.widgetStore = widgetStoreAccess;
    window.__ombreluteAutomation = access;
    const onStorage = (event: StorageEvent) => access.storageEvents.push({ key: event.key, newValue: event.newValue });
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener("storage", onStorage);
      delete window.__ombreluteAutomation;
    };
  }, []);

  const record = (domain: string) => (notice: DataStorageChange) => {
    window.__ombreluteAutomation?.notices.push({ domain, notice });
  };
  useDataStorageSync({ todos: record("todos"), widgets: record("widgets"), trays: record("trays") });
  return (
    <>
      <WidgetStoreProbe expose={exposeWidgetStore} />
      <AutomationTodos />
    </>
  );
}

// The list's probe mounts inside this one, so it may be ready before the access object exists.
let widgetStoreAccess: WidgetStoreAccess | null = null;

function exposeWidgetStore(access: WidgetStoreAccess | null): void {
  widgetStoreAccess = access;
  const automation = window.__ombreluteAutomation;
  if (!automation) return;
  if (access) automation.widgetStore = access;
  else delete automation.widgetStore;
}

function AutomationTodos() {
  const [todos] = useTodoStore();
  useEffect(() => {
    if (window.__ombreluteAutomation) window.__ombreluteAutomation.todos = todos;
  }, [todos]);
  return null;
}
