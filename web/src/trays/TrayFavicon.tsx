"use client";

import { useState } from "react";
import { Globe } from "lucide-react";
import { FAVICON_FIRST_TIER, faviconFailedHosts, faviconSrcForTier, nextFaviconTier, type FaviconTier } from "./trayLinkResolve";

/**
 * A site's icon from the first favicon service, then the second; when both fail the host is
 * remembered for the page and every later icon of it is a globe at once. Without a network the
 * globe shows after the two failed loads.
 */
export function TrayFavicon({ host, size, fluid = false }: { host: string | null; size: number; fluid?: boolean }) {
  const [state, setState] = useState<{ host: string | null; tier: FaviconTier }>({ host, tier: FAVICON_FIRST_TIER });
  // The tier starts over whenever the host changes.
  const tier = state.host === host ? state.tier : FAVICON_FIRST_TIER;
  // A fluid icon fills the height its card leaves it, square and never wider than the card.
  const box = fluid ? { height: "100%", maxWidth: "100%", aspectRatio: "1 / 1" } : { width: size, height: size };
  if (!host || tier === "failed" || faviconFailedHosts.has(host)) {
    return (
      <span data-tray-favicon="globe" className="flex items-center justify-center" style={box}>
        <Globe color="#1d4ed8" strokeWidth={1.6} style={{ width: "100%", height: "100%" }} />
      </span>
    );
  }
  return (
    // eslint-disable-next-line @next/next/no-img-element
    <img
      data-tray-favicon={tier}
      src={faviconSrcForTier(host, tier)}
      alt=""
      draggable={false}
      referrerPolicy="no-referrer"
      style={{ ...box, objectFit: "contain" }}
      onError={() => {
        const next = nextFaviconTier(tier);
        if (next === "failed") faviconFailedHosts.add(host);
        setState({ host, tier: next });
      }}
    />
  );
}
