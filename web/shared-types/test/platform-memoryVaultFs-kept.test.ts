import { describe, expect, it } from "vitest";
import { MemoryVaultFs, VaultError } from "../src/index";

describe("MemoryVaultFs bytes kept as handed over", () => {
  it("keeps the very bytes until it is told to copy them, with the times and checks of any write", async () => {
    let now = 100;
    const fs = new MemoryVaultFs({ "old.bin": new Uint8Array([9]) }, { now: () => now });
    const bytes = new Uint8Array([1, 2, 3]);
    now = 200;
    const entry = await fs.writeBytesKept("dir/cache.bin", bytes);
    expect(entry).toEqual({ path: "dir/cache.bin", kind: "file", size: 3, mtimeMs: 200, ctimeMs: 200 });
    expect((await fs.stat("dir"))?.kind).toBe("dir");

    // Uncopied: a change to the bytes handed over is the file's.
    bytes[0] = 7;
    expect([...(await fs.readBytes("dir/cache.bin"))]).toEqual([7, 2, 3]);
    // What a read answers is still a copy of its own.
    const read = await fs.readBytes("dir/cache.bin");
    read[1] = 0;
    expect([...(await fs.readBytes("dir/cache.bin"))]).toEqual([7, 2, 3]);

    now = 300;
    fs.copyKeptBytes("dir/cache.bin");
    bytes[0] = 8;
    expect([...(await fs.readBytes("dir/cache.bin"))]).toEqual([7, 2, 3]);
    expect(await fs.stat("dir/cache.bin")).toEqual(entry);

    // A stale expectation is refused as by `writeBytes`, and the file keeps its bytes.
    const refused = await fs.writeBytesKept("dir/cache.bin", new Uint8Array([5]), { expectedMtimeMs: 1 }).catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(VaultError);
    expect((refused as VaultError).code).toBe("CONFLICT");
    expect([...(await fs.readBytes("dir/cache.bin"))]).toEqual([7, 2, 3]);
    // The usual writes still copy.
    const copied = new Uint8Array([4]);
    await fs.writeBytes("old.bin", copied);
    copied[0] = 5;
    expect([...(await fs.readBytes("old.bin"))]).toEqual([4]);
  });

  it("copies only files", () => {
    const fs = new MemoryVaultFs({ "d/f.md": "x" });
    expect(() => fs.copyKeptBytes("missing.bin")).toThrow(VaultError);
    expect(() => fs.copyKeptBytes("d")).toThrow("Not a file: d");
  });
});
