"use client";

import { useCallback, useEffect, useRef, useState } from "react";
import { ExternalLink, FileText } from "lucide-react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { requestSecondFrame } from "@/core/frames";
import { openExternalUrl } from "@/core/host/openExternalUrl";
import { usePendingEdit } from "@/data/pendingEdits";
import { TrayLinkCard } from "./TrayLinkCard";
import { trayImageSrc } from "./trayAssetClient";
import { focusLinkAddress, focusLinkTitle } from "./trayFocusItems";
import { isTrayLinkLeaf, webAddress } from "./trayLinkResolve";
import type { TrayLeafNode } from "./trayTypes";
import { TrayLinkViewerOptionsProvider } from "./trayViewContexts";

const NOTE_CAP_PX = 252;
const NOTE_TALL_PX = 210;
const SCROLLBAR_SHOW_MS = 800;

/** Opens an address only when it is a web address. */
function openWeb(address: string | null | undefined): void {
  const web = webAddress(address);
  if (web) void openExternalUrl(web);
}

/** A text area as tall as its text, so the note grows while it is written. */
function fitToContent(area: HTMLTextAreaElement): void {
  area.style.height = "auto";
  area.style.height = `${area.scrollHeight}px`;
}

function NoteViewer({ item, onSave }: { item: TrayLeafNode; onSave: (text: string) => void }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(item.content);
  const area = useRef<HTMLTextAreaElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const [tall, setTall] = useState(false);
  const [atBottom, setAtBottom] = useState(false);
  const [scrolling, setScrolling] = useState(false);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // What is being typed, held outside the render so that every way out (blur, Escape, leaving
  // focus mode, the view going away, the board closed or hidden, a quit) saves it once, to this
  // very item.
  const draft = useRef<string | null>(null);
  const saved = useRef({ content: item.content, onSave });
  saved.current = { content: item.content, onSave };
  const commit = useCallback(() => {
    const typed = draft.current;
    draft.current = null;
    if (typed !== null && typed !== saved.current.content) saved.current.onSave(typed);
  }, []);
  usePendingEdit(commit);
  // Text that changes elsewhere shows here, unless the user is typing over it.
  useEffect(() => {
    if (draft.current === null) setText(item.content);
  }, [item.content]);
  useEffect(() => {
    const element = scroller.current;
    if (element) setTall(element.scrollHeight > NOTE_TALL_PX);
  }, [text, editing]);
  useEffect(() => {
    if (!editing) return;
    // Focus once the text area is laid out, the caret at the end.
    return requestSecondFrame(() => {
      const element = area.current;
      if (!element) return;
      fitToContent(element);
      element.focus();
      element.setSelectionRange(element.value.length, element.value.length);
    });
  }, [editing]);
  useEffect(() => () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
  }, []);
  const startEditing = () => {
    if (draft.current === null) draft.current = text;
    setEditing(true);
  };
  const finish = () => {
    commit();
    setEditing(false);
  };
  const classes = ["tray-focus-scroll", tall ? "tray-focus-text-capped" : "", atBottom ? "tray-focus-at-scroll-bottom" : "", scrolling ? "is-scrolling" : ""];
  return (
    <div
      ref={scroller}
      data-tray-focus-viewer="text"
      className={`${classes.join(" ")} relative w-full max-w-[640px] overflow-y-auto bg-[#FFF9D0] p-4 text-[15px] leading-relaxed text-zinc-800 shadow-md`}
      style={{ maxHeight: tall ? NOTE_CAP_PX : undefined, WebkitMaskImage: tall && !atBottom ? "linear-gradient(to bottom, black calc(100% - 18px), transparent)" : undefined }}
      onScroll={(event) => {
        const element = event.currentTarget;
        setAtBottom(element.scrollTop + element.clientHeight >= element.scrollHeight - 1);
        setScrolling(true);
        if (hideTimer.current) clearTimeout(hideTimer.current);
        hideTimer.current = setTimeout(() => setScrolling(false), SCROLLBAR_SHOW_MS);
      }}
    >
      {editing ? (
        <textarea
          ref={area}
          value={text}
          placeholder={t.memoPlaceholder}
          onChange={(event) => {
            draft.current = event.target.value;
            setText(event.target.value);
            fitToContent(event.target);
          }}
          onBlur={finish}
          onKeyDown={(event) => {
            // Escape also leaves focus mode, which takes this note away: save before that.
            if (event.key === "Escape") finish();
          }}
          className="w-full resize-none bg-transparent outline-none"
        />
      ) : (
        <div
          role="button"
          tabIndex={0}
          onClick={startEditing}
          onFocus={startEditing}
          onKeyDown={(event) => {
            if (event.key === "Enter" || event.key === " ") {
              event.preventDefault();
              startEditing();
            }
          }}
          className="min-h-[3em] whitespace-pre-wrap break-words outline-none"
        >
          {text || <span className="text-zinc-400">{t.memoPlaceholder}</span>}
        </div>
      )}
    </div>
  );
}

/** The focused item shown larger: an editable note, the full photo, a link card or a file. */
export function TrayFocusViewer({ item, onSaveText }: { item: TrayLeafNode; onSaveText: (text: string) => void }) {
  const { t } = useTranslation();
  if (isTrayLinkLeaf(item)) {
    const address = focusLinkAddress(item);
    const title = focusLinkTitle(item);
    return (
      <button
        type="button"
        data-tray-focus-viewer="link"
        aria-label={t.trayFocusOpenLink(title)}
        onClick={() => openWeb(address)}
        className="relative"
        style={{ width: 240, height: 240 }}
      >
        <TrayLinkViewerOptionsProvider options={{ upright: true, titleLineClamp: 3 }}>
          <TrayLinkCard item={{ ...item, content: address, linkTitle: title }} interactive={false} />
        </TrayLinkViewerOptionsProvider>
        <ExternalLink size={14} className="absolute right-2 top-2 text-zinc-500" />
      </button>
    );
  }
  // One editor per note: a draft never moves over to the next item shown.
  if (item.type === "text") return <NoteViewer key={item.id} item={item} onSave={onSaveText} />;
  if (item.type === "image") {
    const image = (
      // eslint-disable-next-line @next/next/no-img-element
      <img
        src={trayImageSrc(item, "full")}
        alt={item.fileName ?? ""}
        className="block object-contain"
        style={{ maxHeight: "min(50vh, 420px)", maxWidth: "100%" }}
      />
    );
    const source = webAddress(item.sourceUrl);
    return source ? (
      <button type="button" data-tray-focus-viewer="image" aria-label={t.trayFocusOpenSource} onClick={() => openWeb(source)} className="relative">
        {image}
        <ExternalLink size={14} className="absolute right-2 top-2 text-white drop-shadow" />
      </button>
    ) : (
      <div data-tray-focus-viewer="image">{image}</div>
    );
  }
  const name = item.fileName || t.trayFileFallback;
  const dot = (item.fileName ?? "").lastIndexOf(".");
  return (
    <div data-tray-focus-viewer="file" className="flex flex-col items-center gap-1 text-zinc-600 dark:text-zinc-300">
      <FileText size={40} />
      <span className="text-[13px]">{name}</span>
      <span className="text-[11px] text-zinc-400">{dot > 0 ? item.fileName!.slice(dot + 1).toLowerCase() : "file"}</span>
    </div>
  );
}
