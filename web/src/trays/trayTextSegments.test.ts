import { describe, expect, it } from "vitest";
import type { ExternalDropPayload } from "@/controls/contentDrop/externalDrop";
import {
  appendPayloadToTextItem,
  hostnameFromTraySourceUrl,
  parseTrayTextSegmentsRaw,
  segmentsToContent,
  textItemSegmentsFromPayload,
  uniqueSourcesForImageItem,
  uniqueSourcesForTextItem,
} from "./trayTextSegments";

const payload = (text: string, sourceUrl: string | null = null, linkTitle: string | null = null): ExternalDropPayload => ({
  text,
  sourceUrl,
  linkTitle,
});

describe("tray text segments", () => {
  it.each([
    ["https://www.Example.com/a", "example.com"],
    ["https://WWW.news.example/", "news.example"],
    ["not a url", null],
    ["mailto:me@example.com", null],
  ])("host of %s", (url, host) => {
    expect(hostnameFromTraySourceUrl(url)).toBe(host);
  });

  it("keeps only sound segments from a stored value", () => {
    expect(parseTrayTextSegmentsRaw([])).toBeUndefined();
    expect(parseTrayTextSegmentsRaw("text")).toBeUndefined();
    expect(parseTrayTextSegmentsRaw([1, null, []])).toBeUndefined();
    expect(
      parseTrayTextSegmentsRaw([
        { text: "a", sourceUrl: "https://e.example", linkTitle: `  ${"t".repeat(250)} ` },
        { text: 5, sourceUrl: "javascript:alert(1)", linkTitle: "   " },
      ]),
    ).toEqual([{ text: "a", sourceUrl: "https://e.example/", linkTitle: "t".repeat(200) }, { text: "" }]);
  });

  it("joins segment texts with blank lines, dropping empty ones unless there is only one", () => {
    expect(segmentsToContent([{ text: "one  \n" }, { text: "" }, { text: "two" }])).toBe("one\n\ntwo");
    expect(segmentsToContent([{ text: "   " }])).toBe("");
  });

  it("makes the segments of a new text item from a drop", () => {
    expect(textItemSegmentsFromPayload("  ", payload("x", "https://e.example"))).toEqual([{ text: "" }]);
    expect(textItemSegmentsFromPayload(" hi ", payload("hi", "https://e.example", " Title "))).toEqual([
      { text: "hi", sourceUrl: "https://e.example/", linkTitle: "Title" },
    ]);
    expect(textItemSegmentsFromPayload("hi", payload("hi"))).toEqual([{ text: "hi" }]);
  });

  describe("appending a later drop", () => {
    const item = {
      content: "first",
      segments: [{ text: "first", sourceUrl: "https://www.site.example/a" }],
      sourceUrl: "https://www.site.example/a",
    };

    it("extends the last piece when the drop comes from the same site", () => {
      expect(appendPayloadToTextItem(item, payload(" second ", "https://site.example/b", "B page"))).toEqual({
        content: "first\n\nsecond",
        segments: [{ text: "first\n\nsecond", sourceUrl: "https://www.site.example/a", linkTitle: "B page" }],
        sourceUrl: "https://www.site.example/a",
      });
    });

    it("adds a piece for another site, and then has no single source", () => {
      const next = appendPayloadToTextItem(item, payload("other", "https://other.example/", "Other"));
      expect(next.segments).toEqual([
        { text: "first", sourceUrl: "https://www.site.example/a" },
        { text: "other", sourceUrl: "https://other.example/", linkTitle: "Other" },
      ]);
      expect(next.content).toBe("first\n\nother");
      expect(next.sourceUrl).toBeUndefined();
      expect(uniqueSourcesForTextItem({ content: next.content, segments: next.segments })).toEqual([
        { url: "https://www.site.example/a" },
        { url: "https://other.example/", linkTitle: "Other" },
      ]);
    });

    it("extends the last piece with text that has no source, and derives pieces for an item without any", () => {
      expect(appendPayloadToTextItem({ content: "note  " }, payload("more"))).toEqual({
        content: "note\n\nmore",
        segments: [{ text: "note\n\nmore" }],
      });
      expect(appendPayloadToTextItem({ content: "", sourceUrl: "https://e.example" }, payload("x"))).toEqual({
        content: "https://e.example/\n\nx",
        segments: [{ text: "https://e.example/\n\nx", sourceUrl: "https://e.example/" }],
        sourceUrl: "https://e.example/",
      });
    });

    it("changes nothing for an empty drop", () => {
      expect(appendPayloadToTextItem({ content: "keep", sourceUrl: "bad" }, payload("   "))).toEqual({
        content: "keep",
        segments: [{ text: "keep" }],
        sourceUrl: "bad",
      });
    });
  });

  it("lists an image item's source", () => {
    expect(uniqueSourcesForImageItem({ sourceUrl: "https://img.example/p.png" })).toEqual([
      { url: "https://img.example/p.png" },
    ]);
    expect(uniqueSourcesForImageItem({ sourceUrl: "data:image/png;base64,AA" })).toEqual([]);
  });
});
