// The records of the trays domain ("om_trays_v1"): each tray belongs to a day or to the inbox and
// holds a small tree of items, leaves (text, image, link or file) and stacks of leaves. The tray
// store normalises and saves them; the date views read `dateKey` and `pinned`.

/** What the native store knows of a stored file: its type, size and thumbnail reference. */
export type TrayAssetMeta = { mime: string; bytes: number; thumb: boolean };

import type { TrayTextSegment } from "./trayTextSegments";

export type { TrayTextSegment };

export type TrayNodePlacement = {
  /** Position among its siblings, ascending. */
  order: number;
  offset: { x: number; y: number };
  rotation: number;
};

export type TrayLeafType = "text" | "image" | "link" | "file";

export type TrayLeafNode = TrayNodePlacement & {
  kind: "leaf";
  id: string;
  type: TrayLeafType;
  /** The text, the link's address, or for images and files a stored-file reference. */
  content: string;
  asset?: TrayAssetMeta;
  sourceUrl?: string;
  segments?: TrayTextSegment[];
  fileName?: string;
  linkTitle?: string;
  timestamp: number;
  createdAt: number;
};

export type TrayStackNode = TrayNodePlacement & {
  kind: "stack";
  id: string;
  children: TrayNode[];
  label?: string;
  createdAt: number;
  updatedAt: number;
};

export type TrayNode = TrayLeafNode | TrayStackNode;

export type Tray = {
  id: string;
  items: TrayNode[];
  createdAt: number;
  /** The save's merge keeps the side with the larger value. */
  updatedAt: number;
  /** A calendar key "yyyy-MM-dd" or "inbox". */
  dateKey: string;
  caption?: string;
  /** Shown on every day when exactly true. */
  pinned?: boolean;
};

/** What a drop-journal entry carries to re-create its tray. */
export type TrayMeta = Pick<Tray, "dateKey" | "caption" | "createdAt">;
