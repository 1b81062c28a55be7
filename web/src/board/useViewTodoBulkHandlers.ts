// The board's todo views answer the bulk bar through the window's store-level todo handlers.
export { moveTodosToNextDays, useTodoBulkHandlers as useViewTodoBulkHandlers, type TodoFades } from "@/controls/selection/useTodoBulkHandlers";
