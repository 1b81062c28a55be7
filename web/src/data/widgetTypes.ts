// The records of the widgets domain ("om_widgets"): memos (coloured post-its) and two structural
// widgets. The widgets store keeps and normalises them; the storage-change bus carries memo
// patches; the date views read memos by date and pin.

/** A memo's colour; anything else stored loads as "yellow". */
export type MemoColor = "yellow" | "pink" | "blue";

export const MEMO_COLORS: readonly MemoColor[] = ["yellow", "pink", "blue"];

/** The fields every kind of widget carries. */
type WidgetBase = {
  id: string;
  /** A calendar key "yyyy-MM-dd" or "inbox". */
  date: string;
  /** ISO 8601. */
  createdAt: string;
  x: number;
  y: number;
  z_index: number;
  parent_id: string | null;
};

/** A memo. */
export type PostItWidget = WidgetBase & {
  type: "postit";
  content: string;
  created_at: string;
  /** ISO 8601; the merge compares it as text. */
  updated_at: string;
  pinned?: boolean;
  color?: MemoColor;
};

/** The integrated board's todo widget; it carries nothing the program reads. */
export type TodoShellWidget = WidgetBase & { type: "todo"; todos: unknown[] };

export type PaperWidget = WidgetBase & { type: "paper"; title: string; children_ids: string[] };

export type Widget = PostItWidget | TodoShellWidget | PaperWidget;

/** A field change of one memo that travels with a storage-change notice. */
export type WidgetPatch = {
  id: string;
  content?: string;
  updated_at?: string;
  pinned?: boolean;
  color?: MemoColor;
};
