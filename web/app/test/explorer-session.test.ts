// @vitest-environment jsdom
import { EXPLORER_FILE, createAppPlatform } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openSession, type Session } from "../src/session/session";
import { explorerStore } from "../src/panels/explorer/explorerStore";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

let session: Session | null = null;
afterEach(async () => {
  await session?.dispose().catch(() => undefined);
  session = null;
});

describe("the explorer state of a session", () => {
  it("loads per vault, and writes a pending change when the page hides and when the vault closes", async () => {
    const vault = memoryVault("a", { "A/n.md": "", "B/n.md": "" });
    await vault.fs.writeText(EXPLORER_FILE, JSON.stringify({ expanded: ["A"], sortMode: "name-desc" }));
    const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
    explorerStore.toggle("Elsewhere", true);
    session = await openSession(await platform.openVault("a"), platform, { notices: { show: vi.fn() } });
    await vi.waitFor(() => expect(explorerStore.getState().sortMode).toBe("name-desc"));
    expect([...explorerStore.getState().expanded]).toEqual(["A"]);

    explorerStore.toggle("B", true);
    window.dispatchEvent(new Event("pagehide"));
    await vi.waitFor(async () => expect(JSON.parse(await vault.fs.readText(EXPLORER_FILE)).expanded).toEqual(["A", "B"]));

    explorerStore.setShowAttachments(false);
    await session.dispose();
    session = null;
    expect(JSON.parse(await vault.fs.readText(EXPLORER_FILE))).toEqual({ expanded: ["A", "B"], sortMode: "name-desc", showAttachments: false });
  });
});
