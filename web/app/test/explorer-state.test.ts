import { EXPLORER_FILE } from "@corvane/core";
import { MemoryVaultFs, type FileEntry, type VaultFs } from "@corvane/shared-types";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bindExplorerState, parseExplorerFile } from "../src/panels/explorer/explorerState";
import { createExplorerStore } from "../src/panels/explorer/explorerStore";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** A vault whose reads of explorer.json wait until released. */
function slowVault(text: string | null) {
  const fs = new MemoryVaultFs(text === null ? {} : { [EXPLORER_FILE]: text });
  let release!: () => void;
  const gate = new Promise<void>((done) => (release = done));
  const writes: string[] = [];
  const wrapped = Object.create(fs) as VaultFs;
  wrapped.stat = async (path: string) => {
    await gate;
    return fs.stat(path);
  };
  wrapped.writeText = async (path: string, value: string): Promise<FileEntry> => {
    writes.push(value);
    return fs.writeText(path, value);
  };
  return { fs: wrapped, release, writes };
}

const flush = async () => {
  for (let round = 0; round < 10; round += 1) await Promise.resolve();
};

describe("explorer.json", () => {
  it.each([
    ["not JSON", undefined],
    ["a list", []],
    ["expanded not a list", { expanded: "A" }],
    ["100,000 entries", { expanded: Array.from({ length: 100_000 }, (_, i) => `F${i}`) }],
    ["a bogus sort mode and no attachments switch", { expanded: ["A", 3, null, "B"], sortMode: "size" }],
    ["__proto__ keys", JSON.parse('{"__proto__": {"sortMode": "name-desc"}, "expanded": ["__proto__"], "showAttachments": false}')],
  ])("reads %s as defaults where unusable", (_, value) => {
    const state = parseExplorerFile(value);
    expect(state.sortMode).toBe("name-asc");
    expect(typeof state.showAttachments).toBe("boolean");
    expect([...state.expanded].every((path) => typeof path === "string")).toBe(true);
    expect(state.expanded.size).toBeLessThanOrEqual(2);
  });

  it("keeps valid fields: texts of the list, the sort mode and the switch", () => {
    const state = parseExplorerFile({ expanded: ["A", 3, "B"], sortMode: "created-old", showAttachments: false });
    expect(state).toEqual({ expanded: new Set(["A", "B"]), sortMode: "created-old", showAttachments: false });
    expect(parseExplorerFile({ expanded: ["__proto__"] }).expanded).toEqual(new Set(["__proto__"]));
  });

  it("merges folders expanded during the load, then writes 800 ms after the last change with its keys in order", async () => {
    const { fs, release, writes } = slowVault(JSON.stringify({ expanded: ["A"], sortMode: "bogus" }));
    const store = createExplorerStore();
    store.setFilter("left over");
    const binding = bindExplorerState(fs, store);
    expect(store.getState().filter).toBe("");
    store.toggle("B", true);
    release();
    await flush();
    expect([...store.getState().expanded].sort()).toEqual(["A", "B"]);
    expect(store.getState().sortMode).toBe("name-asc");
    expect(store.getState().showAttachments).toBe(true);

    store.setSortMode("modified-new");
    await vi.advanceTimersByTimeAsync(500);
    store.toggle("C");
    store.setFilter("ignored");
    await vi.advanceTimersByTimeAsync(799);
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toHaveLength(1);
    const written = JSON.parse(writes[0]!);
    expect(Object.keys(written)).toEqual(["expanded", "sortMode", "showAttachments"]);
    expect(written).toEqual({ expanded: ["A", "B", "C"], sortMode: "modified-new", showAttachments: true });
    expect(writes[0]).toContain('\n  "expanded"');

    store.setShowAttachments(false);
    await binding();
    expect(writes).toHaveLength(2);
    store.toggle("D");
    await vi.advanceTimersByTimeAsync(2000);
    expect(writes).toHaveLength(2);
  });

  it("never writes when the load did not finish; flush writes a pending save at once", async () => {
    const slow = slowVault(null);
    const store = createExplorerStore();
    const unbind = bindExplorerState(slow.fs, store);
    store.toggle("X");
    await unbind();
    slow.release();
    await vi.advanceTimersByTimeAsync(2000);
    expect(slow.writes).toEqual([]);
    expect(store.getState().expanded).toEqual(new Set(["X"]));

    const other = slowVault(null);
    const binding = bindExplorerState(other.fs, store);
    expect(store.getState().expanded.size).toBe(0);
    other.release();
    await flush();
    store.toggle("Y");
    await binding.flush();
    expect(other.writes.map((text) => JSON.parse(text).expanded)).toEqual([["Y"]]);
  });
});
