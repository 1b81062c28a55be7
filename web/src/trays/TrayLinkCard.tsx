"use client";

import { useState, type MouseEvent } from "react";
import { useTranslation } from "@/core/i18n/I18nProvider";
import { openExternalUrl } from "@/core/host/openExternalUrl";
import { TrayFavicon } from "./TrayFavicon";
import {
  faviconHostOf,
  resolveTrayLinkAddress,
  shownTrayLinkTitle,
  sourcePillLabel,
  sourcePillTitle,
  trayLinkAccessibleName,
  webAddress,
  type LinkItemFields,
  type PillSource,
} from "./trayLinkResolve";
import { useTrayLinkTitleSurface, useTrayLinkViewerOptions } from "./trayViewContexts";

/**
 * A link as a card: the site's icon over its title. Inside a tile or a focus strip it is only a
 * picture; elsewhere a click opens the address, and only a web address is ever opened.
 */
export function TrayLinkCard({ item, interactive }: { item: LinkItemFields; interactive: boolean }) {
  const { t } = useTranslation();
  const surface = useTrayLinkTitleSurface();
  const { titleLineClamp } = useTrayLinkViewerOptions();
  const address = resolveTrayLinkAddress(item);
  const title = shownTrayLinkTitle(item, t.trayLinkNoTitle);
  const name = trayLinkAccessibleName(item, t.trayLinkNoTitle);
  const body = (
    <>
      {/* The title keeps its lines; the icon takes what is left, up to 65 % of the card. */}
      <span data-tray-link-icon="" className="flex min-h-0 w-full flex-1 items-center justify-center" style={{ maxHeight: "65%" }}>
        <TrayFavicon host={faviconHostOf(address)} size={40} fluid />
      </span>
      <span
        data-tray-link-title=""
        className="w-full flex-none overflow-hidden text-center font-bold leading-[1.2] text-zinc-800"
        style={{
          fontSize: surface === "integrated" ? 13 : 11,
          display: "-webkit-box",
          WebkitLineClamp: titleLineClamp,
          WebkitBoxOrient: "vertical",
          wordBreak: "break-word",
        }}
      >
        {title}
      </span>
    </>
  );
  const className = "flex h-full w-full flex-col items-center justify-center gap-[3px] overflow-hidden rounded-lg bg-white p-1.5 shadow-sm";
  if (!interactive) {
    return (
      <div data-tray-link-card="" role="img" aria-label={name} className={className}>
        {body}
      </div>
    );
  }
  const open = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const web = webAddress(address);
    if (web) void openExternalUrl(web);
    else console.warn("Tray link: could not resolve http(s) URL", item);
  };
  return (
    <a data-tray-link-card="" href={webAddress(address) ?? undefined} aria-label={name} onClick={open} className={className} draggable={false}>
      {body}
    </a>
  );
}

/** One source of a photo or note at a time; a click opens it and moves on to the next. */
export function TraySourcePill({ sources }: { sources: readonly PillSource[] }) {
  const [index, setIndex] = useState(0);
  const usable = sources.filter((source) => webAddress(source.url));
  if (usable.length === 0) return null;
  const at = index % usable.length;
  const label = sourcePillTitle(usable, at);
  return (
    <button
      type="button"
      data-tray-source-pill=""
      title={label}
      aria-label={label}
      onClick={(event) => {
        event.stopPropagation();
        void openExternalUrl(usable[at].url);
        setIndex((at + 1) % usable.length);
      }}
      className="inline-flex max-w-full items-center gap-1 rounded-full bg-white/90 px-1.5 py-0.5 text-[10px] text-zinc-600 shadow-sm hover:bg-white"
    >
      <TrayFavicon host={faviconHostOf(usable[at].url)} size={12} />
      <span className="truncate">{sourcePillLabel(usable, at)}</span>
    </button>
  );
}
