// @vitest-environment jsdom
import { createAppPlatform } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import type { NoteParsePool } from "@corvane/vault-engine";
import { afterEach, describe, expect, it, vi } from "vitest";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

const prepare = vi.fn();
const pool: NoteParsePool = {
  parse: async (paths) => paths.map(() => null),
  withdraw: () => false,
  prepare,
  release: vi.fn(),
  close: vi.fn(),
  parsedCount: 0,
  size: 2,
};
vi.mock("../src/workers/noteParsePool", () => ({ appParsePool: () => pool }));

const { openSession, prepareForOpening } = await import("../src/session/session");

const wait = (ms: number) => new Promise((done) => setTimeout(done, ms));

afterEach(() => {
  prepare.mockClear();
});

describe("parse workers started while the vault list shows", () => {
  it("start after a moment, to be let go if no vault is opened", async () => {
    prepareForOpening();
    await wait(300);
    expect(prepare).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(prepare).toHaveBeenCalledTimes(1), { timeout: 5000 });
    expect(prepare.mock.calls[0]![0]).toEqual({ releaseIfIdleMs: expect.any(Number) });
  });

  it("are not started by the list once a vault is being opened", async () => {
    const vault = memoryVault("a", { "Welcome.md": "# Hi" });
    const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
    prepareForOpening();
    const session = await openSession(await platform.openVault("a"), platform, { notices: { show: vi.fn() } });
    try {
      await wait(2000);
      // A vault of one note parses on the page: nothing asked the workers to start.
      expect(prepare).not.toHaveBeenCalled();
    } finally {
      await session.dispose();
    }
  });
});
