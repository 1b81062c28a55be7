// Link items resolve to the web address they stand for (inside shortcut files too) and to a
// readable title; favicons go ddg, then google, then fail for good; pills name one source at a time.

import { describe, expect, it } from "vitest";
import {
  faviconHostOf,
  faviconSrcForTier,
  nextFaviconTier,
  normalizeFaviconHost,
  resolveTrayLinkAddress,
  resolveTrayLinkTitle,
  shownTrayLinkTitle,
  sourcePillLabel,
  sourcePillTitle,
  trayLinkAccessibleName,
  type FaviconTier,
  type LinkItemFields,
} from "./trayLinkResolve";

const base64 = (text: string) => btoa(text);

describe("resolveTrayLinkAddress", () => {
  it.each<[string, LinkItemFields, string]>([
    ["a url field wins", { content: "https://b.example/", url: "https://a.example/" }, "https://a.example/"],
    ["a web address content", { content: " https://example.com/page " }, "https://example.com/page"],
    ["the source when content is text", { content: "some words", sourceUrl: "http://src.example/x" }, "http://src.example/x"],
    [
      "a base64 internet shortcut's URL= line",
      { content: `data:application/octet-stream;base64,${base64("[InternetShortcut]\r\nURL=https://site.example/a\r\n")}`, fileName: "Site.url" },
      "https://site.example/a",
    ],
    [
      "a percent-encoded text shortcut without a URL= line",
      { content: `data:text/plain,${encodeURIComponent("see https://plain.example/p for more")}` },
      "https://plain.example/p",
    ],
    [
      "a webloc's first address",
      {
        content: `data:application/xml;base64,${base64("<plist><dict><key>URL</key><string>https://mac.example/</string></dict></plist>")}`,
        fileName: "Page.webloc",
      },
      "https://mac.example/",
    ],
    ["a javascript address is kept as content, never a web address", { content: "javascript:alert(1)" }, "javascript:alert(1)"],
  ])("%s", (_name, item, address) => {
    expect(resolveTrayLinkAddress(item)).toBe(address);
  });
});

describe("resolveTrayLinkTitle", () => {
  it.each<[string, LinkItemFields, string]>([
    ["the link title first", { content: "https://a.example/x", linkTitle: " Shown " }, "Shown"],
    ["the file name without its shortcut extension", { content: "data:text/plain,URL=https://a.example", fileName: "Recipes.URL" }, "Recipes"],
    ["words kept as content", { content: "example page" }, "example page"],
    ["a search query of two words", { content: "https://www.search.example/search?q=blue+whales" }, "blue whales"],
    ["a percent-encoded query", { content: "https://s.example/?query=caf%C3%A9%20menu" }, "café menu"],
    ["the last path segment", { content: "https://news.example/articles/tide-tables" }, "tide-tables"],
    ["the host for a 32-digit hex segment", { content: "https://www.files.example/d/0123456789abcdef0123456789abcdef" }, "files.example"],
    ["the host for a generic segment", { content: "https://video.example/watch?v=abc" }, "video.example"],
    ["the host for a UUID segment", { content: "https://x.example/p/123e4567-e89b-12d3-a456-426614174000" }, "x.example"],
    ["an identifier-like content is not a title", { content: "a1b2c3d4e5f6a7b8c9d0", sourceUrl: "https://id.example/" }, "id.example"],
    ["a bare host gets https in front", { content: "plain.example" }, "plain.example"],
  ])("%s", (_name, item, title) => {
    expect(resolveTrayLinkTitle(item)).toBe(title);
  });

  it("falls back to the host, then to the no-title text; the accessible name prefers the file name", () => {
    expect(shownTrayLinkTitle({ content: "" }, "No title")).toBe("No title");
    expect(trayLinkAccessibleName({ content: "https://a.example/", fileName: "Bookmark.url", linkTitle: "T" }, "No title")).toBe("Bookmark");
    expect(trayLinkAccessibleName({ content: "https://a.example/", linkTitle: "T" }, "No title")).toBe("T");
  });
});

describe("favicons", () => {
  it("tries ddg, then google, then fails, with each service's own path", () => {
    const tiers: FaviconTier[] = ["ddg"];
    while (tiers[tiers.length - 1] !== "failed") tiers.push(nextFaviconTier(tiers[tiers.length - 1]));
    expect(tiers).toEqual(["ddg", "google", "failed"]);
    expect(faviconSrcForTier("www.Example.com", "ddg")).toBe("https://icons.duckduckgo.com/ip3/Example.com.ico");
    expect(faviconSrcForTier("example.com", "google")).toBe("https://www.google.com/s2/favicons?domain=example.com&sz=64");
  });

  it("normalises hosts and finds them in addresses without a scheme", () => {
    expect([normalizeFaviconHost(" www.a.example "), normalizeFaviconHost("www."), normalizeFaviconHost("")]).toEqual(["a.example", "www.", null]);
    expect(faviconHostOf("www.b.example/path")).toBe("b.example");
  });
});

describe("source pills", () => {
  const sources = [
    { url: "https://www.averyveryverylonghost.example/a", linkTitle: "First" },
    { url: "https://b.example/b" },
    { url: "https://c.example/c" },
  ];
  it("shows one source, shortened, with the count of the others and its position in the title", () => {
    expect(sourcePillLabel(sources, 0)).toBe("averyveryverylo… +2");
    expect(sourcePillTitle(sources, 0)).toBe("First (1/3)");
    expect(sourcePillTitle(sources, 1)).toBe("https://b.example/b (2/3)");
    expect(sourcePillLabel([sources[1]], 0)).toBe("b.example");
  });
});
