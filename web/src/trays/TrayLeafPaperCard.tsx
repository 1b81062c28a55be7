"use client";

import { FileText } from "lucide-react";
import { TrayLinkCard, TraySourcePill } from "./TrayLinkCard";
import { trayImageSrc } from "./trayAssetClient";
import { isTrayLinkLeaf } from "./trayLinkResolve";
import { fnv1a32 } from "@/core/text/fnv1a32";
import { uniqueSourcesForImageItem, uniqueSourcesForTextItem } from "./trayTextSegments";
import type { TrayLeafNode } from "./trayTypes";
import { useTrayItemInteraction, useTrayLinkViewerOptions } from "./trayViewContexts";

/** A small turn of 1 degree whose side depends only on the leaf id. */
export function paperCardTurn(id: string): number {
  return fnv1a32(id) % 2 === 0 ? 1 : -1;
}

/** The extension of a file card: upper case, at most 6 characters, "FILE" without one. */
export function fileCardExtension(fileName: string | undefined): string {
  const name = fileName ?? "";
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 ? name.slice(dot + 1).toUpperCase().slice(0, 6) : "";
  return extension || "FILE";
}

/** One tray item as a paper card: a framed photo, a yellow note, a link card or a file card. */
export function TrayLeafPaperCard({ leaf }: { leaf: TrayLeafNode }) {
  const interaction = useTrayItemInteraction();
  const { upright } = useTrayLinkViewerOptions();
  const inExpansion = interaction !== "tile";
  const turn = upright ? 0 : paperCardTurn(leaf.id);
  const style = { transform: `rotate(${turn}deg)` };

  if (isTrayLinkLeaf(leaf)) {
    return (
      <div data-tray-card="link" className="aspect-square w-[78%]" style={style}>
        <TrayLinkCard item={leaf} interactive={interaction === "expansion"} />
      </div>
    );
  }
  if (leaf.type === "image") {
    return (
      <div data-tray-card="image" className="relative max-h-full max-w-[86%] rounded-[2px] bg-white p-[6px] shadow-md" style={style}>
        {/* eslint-disable-next-line @next/next/no-img-element */}
        <img src={trayImageSrc(leaf, "thumb")} alt={leaf.fileName ?? ""} draggable={false} className="block max-h-[88px] max-w-full object-contain" />
        {inExpansion ? (
          <span className="absolute bottom-1 left-1 right-1 flex justify-start">
            <TraySourcePill sources={uniqueSourcesForImageItem(leaf)} />
          </span>
        ) : null}
      </div>
    );
  }
  if (leaf.type === "text") {
    return (
      <div
        data-tray-card="text"
        className="relative flex w-[73%] items-center justify-center overflow-hidden bg-[#FFF9D0] p-2 shadow-md dark:border-l-[3px] dark:border-[#C9C5A0] dark:bg-[#434139]"
        style={{ ...style, aspectRatio: "1 / 1.1" }}
      >
        <span
          className="text-center text-[12px] leading-snug text-zinc-800 dark:text-zinc-100"
          style={{ display: "-webkit-box", WebkitLineClamp: inExpansion ? 3 : 4, WebkitBoxOrient: "vertical", overflow: "hidden", wordBreak: "break-word" }}
        >
          {leaf.content.trim()}
        </span>
        {inExpansion ? (
          <span className="absolute bottom-1 left-1 right-1 flex justify-start">
            <TraySourcePill sources={uniqueSourcesForTextItem(leaf)} />
          </span>
        ) : null}
      </div>
    );
  }
  return (
    <div data-tray-card="file" className="flex aspect-[4/5] w-[62%] flex-col items-center justify-center gap-1 rounded-md bg-white shadow-md" style={style}>
      <FileText size={26} className="text-zinc-500" />
      <span className="text-[10px] font-semibold tracking-wide text-zinc-600">{fileCardExtension(leaf.fileName)}</span>
    </div>
  );
}
