// A drop's limits as a table of drops, the type sniffing as a table of files, and the result
// toast's words for the reasons a drop group collected.

import { describe, expect, it } from "vitest";
import { en } from "@/core/i18n/locales";
import { appToastLines } from "@/core/toasts/appToastLines";
import { dropResultMessage, planTrayDropJobs, sniffTrayDropFile, type DropOutcome } from "./trayDropPlan";

const MIB = 1_048_576;
const GIB = 1024 * MIB;
const files = (count: number, bytes: number) => Array.from({ length: count }, () => ({ bytes, isDirectory: false }));
const verdicts = (plans: ReturnType<typeof planTrayDropJobs>) => plans.map((plan) => (plan.accepted ? "ok" : plan.reason));

describe("planTrayDropJobs", () => {
  it.each([
    { name: "60 files: the last 10 are over the count", jobs: files(60, 10), free: null, expected: [...Array(50).fill("ok"), ...Array(10).fill("overCount")] },
    {
      name: "a 250 MiB file among small ones is too large",
      jobs: [...files(1, MIB), ...files(1, 250 * MIB), ...files(1, MIB)],
      free: null,
      expected: ["ok", "tooLarge", "ok"],
    },
    {
      name: "six of 190 MiB then 50 MiB: the sixth passes 1 GiB, the seventh still fits",
      jobs: [...files(6, 190 * MIB), ...files(1, 50 * MIB)],
      free: null,
      expected: ["ok", "ok", "ok", "ok", "ok", "overTotal", "ok"],
    },
    {
      name: "2.5 GiB free leaves 512 MiB for the drop",
      jobs: files(3, 200 * MIB),
      free: 2.5 * GIB,
      expected: ["ok", "ok", "disk"],
    },
    {
      name: "folders and empty files are refused without counting",
      jobs: [{ bytes: 4096, isDirectory: true }, { bytes: 0, isDirectory: false }, ...files(1, MIB)],
      free: 10 * GIB,
      expected: ["folder", "unreadable", "ok"],
    },
    { name: "less free space than the kept 2 GiB refuses everything", jobs: files(1, 1), free: GIB, expected: ["disk"] },
  ])("$name", ({ jobs, free, expected }) => {
    expect(verdicts(planTrayDropJobs(jobs, free))).toEqual(expected);
  });
});

const bytesOf = (...values: number[]) => new Uint8Array(values);
const PNG = bytesOf(137, 80, 78, 71, 13, 10, 26, 10);
const JPEG = bytesOf(255, 216, 255, 224, 0, 16);
const WEBP = new TextEncoder().encode("RIFF\u0000\u0000\u0000\u0000WEBPVP8 ");
const AVIF = new TextEncoder().encode("\u0000\u0000\u0000\u0018ftypavif");

describe("sniffTrayDropFile", () => {
  it.each([
    ["a PNG declared as PNG", PNG, "image/png", "a.png", { kind: "image", mime: "image/png", ext: "png" }],
    ["a JPEG named .png and declared PNG is a file", JPEG, "image/png", "a.png", { kind: "file", mime: "image/png", ext: "png" }],
    ["an untyped .jfif holding a JPEG", JPEG, "", "photo.JFIF", { kind: "image", mime: "image/jpeg", ext: "jfif" }],
    ["image/jpg and image/pjpeg are JPEG", JPEG, "image/pjpeg", "x.jpg", { kind: "image", mime: "image/jpeg", ext: "jpg" }],
    ["a WebP", WEBP, "image/webp", "w.webp", { kind: "image", mime: "image/webp", ext: "webp" }],
    ["an AVIF by its brand", AVIF, "", "a.avif", { kind: "image", mime: "image/avif", ext: "avif" }],
    ["an SVG by its text", new TextEncoder().encode("<?xml?><SVG xmlns='x'>"), "image/svg+xml", "v.svg", { kind: "image", mime: "image/svg+xml", ext: "svg" }],
    ["a declared type outside the table is a file", PNG, "image/tiff", "t.png", { kind: "file", mime: "image/tiff", ext: "png" }],
    ["an untyped file without an image extension", PNG, "", "notes", { kind: "file", mime: "application/octet-stream", ext: "" }],
  ])("%s", async (_name, bytes, type, name, expected) => {
    expect(await sniffTrayDropFile(new Blob([bytes], { type }), name)).toEqual(expected);
  });
});

describe("the drop result toast", () => {
  const outcome = (reason: DropOutcome["reason"], name = "f.bin", bytes = MIB): DropOutcome => ({ reason, name, bytes });
  it.each<[string, number, DropOutcome[], string[]]>([
    [
      "one file too large, with its shortened name and size",
      3,
      [outcome("tooLarge", "a-very-long-holiday-video-file-name.mp4", 250 * MIB)],
      ["Added 3 · 1 couldn't be added", "Files over 200MB can't be added · a-very-long-holiday-….mp4 (250MB)"],
    ],
    ["ten over the count", 50, Array.from({ length: 10 }, () => outcome("overCount")), ["Added 50 · 10 couldn't be added", "You can add up to 50 files at once"]],
    [
      "three reasons in their fixed order",
      0,
      [outcome("folder"), outcome("overTotal"), outcome("disk"), outcome("disk")],
      ["Couldn't add the files", "Low disk space 2 · Over 1GB 1 and more"],
    ],
    ["a folder alone", 1, [outcome("folder")], ["Added 1 · 1 couldn't be added", "Folders can't be added. Please add files"]],
  ])("%s", (_name, added, outcomes, lines) => {
    expect(appToastLines(en, dropResultMessage(added, outcomes))).toEqual(lines);
  });
});
