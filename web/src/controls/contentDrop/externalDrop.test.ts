// Drops from real programs on Linux, as the web view hands them over: each fixture lists the types in
// the order the program offers them and the data of each.

import { describe, expect, it } from "vitest";
import {
  externalPayloadTextForTodo,
  externalPayloadToNoteContent,
  hasReadableExternalDropTypes,
  hasTrayExternalDropTypes,
  insertMemoDropChunk,
  insertTodoDropText,
  pageSourceUrlFromDropHtml,
  parseExternalDrop,
  type DropDataSource,
  type ExternalDropPayload,
} from "./externalDrop";

function transfer(data: Record<string, string>, extraTypes: string[] = []): DropDataSource {
  return {
    types: [...extraTypes, ...Object.keys(data)],
    getData: (type) => data[type] ?? "",
  };
}

const UUID = "3f2a9c1e-5b7d-4e8f-9a0b-1c2d3e4f5a6b";

type Case = {
  name: string;
  dt: DropDataSource;
  payload: ExternalDropPayload | null;
  readable: boolean;
  tray: boolean;
};

const cases: Case[] = [
  {
    name: "Firefox link: address and title in its own type, anchor markup, plain address",
    dt: transfer({
      "text/x-moz-url": "https://example.com/article\nExample Article",
      "text/uri-list": "https://example.com/article",
      "text/html": '<a href="https://example.com/article">Example Article</a>',
      "text/plain": "https://example.com/article",
    }),
    payload: { text: "https://example.com/article", sourceUrl: "https://example.com/article", linkTitle: "Example Article" },
    readable: true,
    tray: true,
  },
  {
    name: "Chromium link: query with an escaped ampersand in the markup, host-only address normalised",
    dt: transfer({
      "text/uri-list": "https://shop.example",
      "text/html": '<meta charset="utf-8"><a href="https://shop.example/?a=1&amp;b=2">Shop &amp; more</a>',
      "text/plain": "https://shop.example",
    }),
    payload: { text: "https://shop.example", sourceUrl: "https://shop.example/", linkTitle: "Shop & more" },
    readable: true,
    tray: true,
  },
  {
    name: "Firefox selection holding a link: the link is the source, its text the title",
    dt: transfer({
      "text/_moz_htmlcontext": "<html><body><article>",
      "text/html": '<p>Read <a href="https://docs.example.org/guide">the guide</a>\n today</p>',
      "text/plain": "Read the guide\r\n today  \r\n",
    }),
    payload: { text: "Read the guide\n today", sourceUrl: "https://docs.example.org/guide", linkTitle: "the guide" },
    readable: true,
    tray: true,
  },
  {
    name: "Selection with a SourceURL header and no title: the selection is the title",
    dt: transfer({
      "text/html":
        "Version:0.9\r\nStartHTML:0000000105\r\nSourceURL:https://news.example.com/story\r\n<html><body><!--StartFragment-->Quoted selection<!--EndFragment--></body></html>",
      "text/plain": "Quoted selection",
    }),
    payload: { text: "Quoted selection", sourceUrl: "https://news.example.com/story", linkTitle: "Quoted selection" },
    readable: true,
    tray: true,
  },
  {
    name: "Selection without any address: text alone",
    dt: transfer({ "text/html": "<p>Some <b>bold</b> words</p>", "text/plain": "Some bold words" }),
    payload: { text: "Some bold words", sourceUrl: null, linkTitle: null },
    readable: true,
    tray: true,
  },
  {
    name: "File manager files: file addresses are no text and do not count as readable",
    dt: transfer({ "text/uri-list": "file:///home/me/Pictures/cat.png\r\nfile:///home/me/notes.txt\r\n" }, ["Files"]),
    payload: null,
    readable: false,
    tray: true,
  },
  {
    name: "Files only, as the native drop bridge delivers them",
    dt: transfer({}, ["Files"]),
    payload: null,
    readable: false,
    tray: true,
  },
  {
    name: "Editor text with an address in parentheses before a full stop: deep search trims it",
    dt: transfer({ "text/plain": "See the notes (https://wiki.example.net/page/Setup).\nThanks" }),
    payload: {
      text: "See the notes (https://wiki.example.net/page/Setup).\nThanks",
      sourceUrl: "https://wiki.example.net/page/Setup",
      linkTitle: "See the notes (https://wiki.example.net/page/Setup).\nThanks",
    },
    readable: true,
    tray: true,
  },
  {
    name: "Plain bare address: no title, the address is not its own title",
    dt: transfer({ "text/plain": "  https://example.com/  " }),
    payload: { text: "https://example.com/", sourceUrl: "https://example.com/", linkTitle: null },
    readable: true,
    tray: true,
  },
  {
    name: "Search pages score below the page the user meant",
    dt: transfer({ "text/plain": "found via https://www.google.com/search?q=x on https://blog.example.org/" }),
    payload: {
      text: "found via https://www.google.com/search?q=x on https://blog.example.org/",
      sourceUrl: "https://blog.example.org/",
      linkTitle: "found via https://www.google.com/search?q=x on https://blog.example.org/",
    },
    readable: true,
    tray: true,
  },
  {
    name: "Titles that are ids or hashes are never used",
    dt: transfer({
      "text/x-moz-url": `https://files.example/d/9f86d081884c7d65\n${UUID}`,
      "text/html": `<a href="https://files.example/d/9f86d081884c7d65">9f86d081884c7d659a2feaa0c55ad015</a>`,
      "text/plain": "https://files.example/d/9f86d081884c7d65",
    }),
    payload: {
      text: "https://files.example/d/9f86d081884c7d65",
      sourceUrl: "https://files.example/d/9f86d081884c7d65",
      linkTitle: null,
    },
    readable: true,
    tray: true,
  },
  {
    name: "Page markup with og:url (content first) and og:title, no href",
    dt: transfer({
      "text/html":
        '<meta content="https://site.example/canonical" property="og:url"><meta property="og:title" content=" The &quot;Real&quot; Title "><p>Hello</p>',
      "text/plain": "Hello",
    }),
    payload: { text: "Hello", sourceUrl: "https://site.example/canonical", linkTitle: 'The "Real" Title' },
    readable: true,
    tray: true,
  },
  {
    name: "URL list with a comment line and an address and title type only: the title becomes the text",
    dt: transfer({
      "text/uri-list": "# dragged link\r\nhttps://example.com/x\r\n",
      "text/x-moz-url": "https://example.com/x\u0000\nSome page",
    }),
    payload: { text: "Some page", sourceUrl: "https://example.com/x", linkTitle: "Some page" },
    readable: true,
    tray: true,
  },
  {
    name: "Several addresses: the first that is not the dragged text itself",
    dt: transfer({
      "text/uri-list": "https://a.example/one\nhttps://b.example/two",
      "text/plain": "Look: https://a.example/one/",
    }),
    payload: {
      text: "Look: https://a.example/one/",
      sourceUrl: "https://a.example/one",
      linkTitle: "Look: https://a.example/one/",
    },
    readable: true,
    tray: true,
  },
  {
    name: "A program whose data cannot be read: nothing, without throwing",
    dt: {
      types: ["text/plain", "text/html"],
      getData: () => {
        throw new Error("denied");
      },
    },
    payload: null,
    readable: true,
    tray: true,
  },
  {
    name: "No types at all",
    dt: transfer({}),
    payload: null,
    readable: false,
    tray: false,
  },
];

describe("parseExternalDrop over drops from real programs", () => {
  it.each(cases)("$name", ({ dt, payload, readable, tray }) => {
    expect(parseExternalDrop(dt)).toEqual(payload);
    expect(hasReadableExternalDropTypes(dt)).toBe(readable);
    expect(hasTrayExternalDropTypes(dt)).toBe(tray);
  });

  it("answers null without a data transfer", () => {
    expect(parseExternalDrop(null)).toBeNull();
    expect(hasReadableExternalDropTypes(null)).toBe(false);
  });

  it("takes the title of the page's title element, white space collapsed, and never a bare address", () => {
    const titled = transfer({
      "text/html": "<html><head><title>\n  Weekly   plan \n</title></head><body><a href='https://x.example/p'>x</a></body></html>",
      "text/plain": "plan",
    });
    expect(parseExternalDrop(titled)?.linkTitle).toBe("Weekly plan");
    const bare = transfer({
      "text/html": "<title>https://x.example/p</title><a href='https://x.example/p'>The longest anchor text</a><a>ab</a>",
      "text/plain": "plan",
    });
    expect(parseExternalDrop(bare)?.linkTitle).toBe("The longest anchor text");
  });

  it("cuts titles to 200 characters and reads the SourceURL line anywhere after a word boundary", () => {
    const long = "x".repeat(300);
    const dt = transfer({ "text/html": `<b>${long}</b> SourceURL: https://long.example/a`, "text/plain": long });
    const payload = parseExternalDrop(dt);
    expect(payload?.sourceUrl).toBe("https://long.example/a");
    expect(payload?.linkTitle).toBe("x".repeat(200));
    expect(pageSourceUrlFromDropHtml("sourceurl:ftp://no.example/")).toBeNull();
  });
});

describe("placing dropped text", () => {
  const payload = (text: string, sourceUrl: string | null = null): ExternalDropPayload => ({
    text,
    sourceUrl,
    linkTitle: null,
  });

  it.each([
    ["note", "https://e.example/", "note\n\nhttps://e.example/"],
    ["see https://e.example/ now", "https://e.example/", "see https://e.example/ now"],
    ["https://e.example/", "https://e.example/", "https://e.example/"],
    ["  plain  ", null, "plain"],
  ])("memo content of %j from %j", (text, source, expected) => {
    expect(externalPayloadToNoteContent(payload(text, source))).toBe(expected);
  });

  it("makes one line of a todo drop", () => {
    expect(externalPayloadTextForTodo(payload("  milk\n\tnow  "))).toBe("milk now");
  });

  it.each([
    { current: "buy", text: "  milk\nnow ", offset: null, caret: false, expected: "buy milk now" },
    { current: "buy  ", text: "milk", offset: null, caret: false, expected: "buy milk" },
    { current: "  ", text: "milk", offset: null, caret: false, expected: "milk" },
    { current: "buy now", text: "milk ", offset: 4, caret: true, expected: "buy milknow" },
    { current: "buy", text: "x", offset: 99.7, caret: true, expected: "buyx" },
    { current: "buy", text: "x", offset: -3, caret: true, expected: "xbuy" },
    { current: "buy", text: "x", offset: 1, caret: false, expected: "buy x" },
    { current: "buy", text: " \n ", offset: null, caret: false, expected: "buy" },
  ])("todo $current + $text at $offset", ({ current, text, offset, caret, expected }) => {
    expect(insertTodoDropText(current, text, offset, caret)).toBe(expected);
  });

  it.each([
    { current: "first\n", chunk: "second", offset: null, caret: false, expected: "first\n\nsecond" },
    { current: "", chunk: " as is ", offset: null, caret: false, expected: " as is " },
    { current: "ab", chunk: "X\nY", offset: 1.9, caret: true, expected: "aX\nYb" },
    { current: "ab", chunk: "   ", offset: 1, caret: true, expected: "ab" },
  ])("memo $current + $chunk at $offset", ({ current, chunk, offset, caret, expected }) => {
    expect(insertMemoDropChunk(current, chunk, offset, caret)).toBe(expected);
  });
});
