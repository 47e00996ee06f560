// @vitest-environment jsdom
import { APP_SETTINGS_FILE, createAppPlatform, uiStore } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CORE_COMMAND_IDS } from "../src/coreCommands/coreCommandIds";
import { openSession, type Session } from "../src/session/session";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

let session: Session | null = null;
afterEach(async () => {
  await session?.dispose().catch(() => undefined);
  session = null;
});

async function open(vaultSettings: unknown): Promise<Session> {
  const vault = memoryVault("a", { "Welcome.md": "# Hi" });
  await vault.fs.writeText(APP_SETTINGS_FILE, JSON.stringify(vaultSettings));
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
  return openSession(await platform.openVault("a"), platform, { notices: { show: vi.fn() } });
}

describe("core commands in a session", () => {
  it("registers every core command and toggles the palette and the quick switcher", async () => {
    session = await open({});
    expect(Object.values(CORE_COMMAND_IDS).filter((id) => session!.commands.get(id)).length).toBe(25);
    await session.commands.run("app:open-command-palette");
    expect(uiStore.getState().paletteOpen).toBe(true);
    await session.commands.run("app:open-quick-switcher");
    expect(uiStore.getState()).toMatchObject({ paletteOpen: false, switcherOpen: true });
    await session.commands.run("app:open-quick-switcher");
    expect(uiStore.getState().switcherOpen).toBe(false);
    await session.dispose();
    expect(session.commands.list({ includeUnavailable: true }).length).toBe(0);
  });

  it("opens today's daily note at start-up only when asked to and enabled", async () => {
    session = await open({ dailyNotes: { openOnStartup: true, enabled: false } });
    expect(session.vault.allNotes().map((note) => note.path)).toEqual(["Welcome.md"]);
    await session.dispose();
    session = await open({ dailyNotes: { openOnStartup: true } });
    const opened = session;
    await vi.waitFor(() => expect(opened.workspace.activeFile()).toMatch(/^Daily\/\d{4}-\d\d-\d\d\.md$/));
  });
});
