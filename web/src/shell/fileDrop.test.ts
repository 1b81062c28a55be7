import { afterEach, describe, expect, it } from "vitest";

import { droppedFiles } from "./fileDrop";
import { installFakeHost, type FakeHost } from "./testing/fakeHost";

describe("droppedFiles", () => {
  let host: FakeHost | undefined;
  afterEach(() => host?.uninstall());

  it("answers nothing outside the shell", async () => {
    expect(droppedFiles(new Event("drop") as DragEvent)).toEqual([]);
  });

  it("answers the shell's entries of the drop event", async () => {
    host = installFakeHost();
    const event = new Event("drop") as DragEvent;
    const file = new File(["abc"], "a.txt", { type: "text/plain", lastModified: 5 });
    const entry = { name: "a.txt", size: 3, type: "text/plain", lastModified: 5, isDirectory: false, getFile: async () => file };
    window.__OMBRELUTE_IPC__!.droppedFiles = (asked) => (asked === event ? [entry] : []);
    const entries = droppedFiles(event);
    expect(entries.map((e) => [e.name, e.size, e.isDirectory])).toEqual([["a.txt", 3, false]]);
    expect(await (await entries[0].getFile()).text()).toBe("abc");
    expect(droppedFiles(new Event("drop") as DragEvent)).toEqual([]);
  });
});
