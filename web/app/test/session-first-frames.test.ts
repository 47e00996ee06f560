// @vitest-environment jsdom
import { EXPLORER_FILE, createAppPlatform } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { afterEach, describe, expect, it, vi } from "vitest";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

const stopReminders = vi.fn();
const startReminders = vi.fn(async () => stopReminders);
vi.mock("../src/reminders", () => ({ startReminders }));

const { openSession, REMINDERS_START_DELAY_MS } = await import("../src/session/session");
const { explorerStore } = await import("../src/panels/explorer/explorerStore");

const notices = { show: vi.fn() };

function setup(files: Record<string, string>) {
  const vault = memoryVault("a", files);
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
  return { vault, platform };
}

afterEach(() => {
  startReminders.mockClear();
  stopReminders.mockClear();
});

describe("what a session leaves for after the workspace is drawn", () => {
  it("has the explorer's stored folders and order in place when it is handed over, and saves later changes", async () => {
    const stored = { expanded: ["Projects", "Projects/Old"], sortMode: "modified-new", showAttachments: false };
    const { vault, platform } = setup({ "Projects/Old/A.md": "a", "Welcome.md": "# Hi", [EXPLORER_FILE]: JSON.stringify(stored) });
    const session = await openSession(await platform.openVault("a"), platform, { notices });
    try {
      const state = explorerStore.getState();
      expect([...state.expanded].sort()).toEqual(["Projects", "Projects/Old"]);
      expect(state.sortMode).toBe("modified-new");
      expect(state.showAttachments).toBe(false);
      explorerStore.toggle("Projects/Old", false);
    } finally {
      await session.dispose();
    }
    // Closing writes the pending change over the file read at the start.
    expect(JSON.parse(await vault.fs.readText(EXPLORER_FILE))).toEqual({ ...stored, expanded: ["Projects"] });
  });

  it("starts the reminders a moment after it is handed over, and stops them on closing", async () => {
    const { platform } = setup({ "Welcome.md": "# Hi" });
    const session = await openSession(await platform.openVault("a"), platform, { notices });
    const handedOver = performance.now();
    expect(startReminders).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(startReminders).toHaveBeenCalledTimes(1), { timeout: 5000 });
    expect(performance.now() - handedOver).toBeGreaterThanOrEqual(REMINDERS_START_DELAY_MS - 50);
    await session.dispose();
    expect(stopReminders).toHaveBeenCalledTimes(1);
  });

  it("never starts the reminders of a session closed before their moment", async () => {
    const { platform } = setup({ "Welcome.md": "# Hi" });
    const session = await openSession(await platform.openVault("a"), platform, { notices });
    await session.dispose();
    await new Promise((done) => setTimeout(done, REMINDERS_START_DELAY_MS * 2));
    expect(startReminders).not.toHaveBeenCalled();
    expect(stopReminders).not.toHaveBeenCalled();
  });
});
