import { useEffect } from "react";
import { registerPendingEdit } from "@/data/pendingEdits";
import { addTodoToInbox } from "../todoRecords";
import { useTodoStore } from "../useTodoStore";

/** An editor holding one typed task until it is flushed, as the editors of the pages do. */
export function HeldTaskEditor({ text }: { text: string }) {
  const [, setTodos] = useTodoStore();
  useEffect(() => {
    let held = text;
    return registerPendingEdit(() => {
      if (!held) return;
      const todo = { id: `id-${held}`, text: held, completed: false, createdAt: 1, updatedAt: 1 };
      held = "";
      setTodos((map) => addTodoToInbox(map, todo));
    });
  }, [text, setTodos]);
  return null;
}
