// @vitest-environment jsdom
import { APP_SETTINGS_FILE, createAppPlatform, registerUnsavedTextSource } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openSession, type Session } from "../src/session/session";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

const notices = { show: vi.fn() };
const wait = (ms: number) => new Promise((done) => setTimeout(done, ms));

function setup(files: Record<string, string> = { "Welcome.md": "# Hi" }, config: Record<string, unknown> = {}) {
  const vault = memoryVault("a", files);
  const host = memoryHost([vault]);
  const cfg = memoryConfig(config);
  const platform = createAppPlatform({ host: host.host, info: detectPlatform(), config: cfg.store, window: null });
  return { vault, host, cfg, platform };
}

let session: Session | null = null;
afterEach(async () => {
  await session?.dispose().catch(() => undefined);
  session = null;
});

describe("session", () => {
  it("settings changed within 400 ms are written once, each part to its own place", async () => {
    const { cfg, platform, vault } = setup({ "Welcome.md": "# Hi" }, { settings: { appearance: { accent: "#111" }, dailyNotes: { folder: "Ignored" } } });
    await vault.fs.writeText(APP_SETTINGS_FILE, JSON.stringify({ editor: { tabSize: 8 }, dailyNotes: { folder: "Journal" } }));
    session = await openSession(await platform.openVault("a"), platform, { notices });
    expect(session.settings.get().appearance.accent).toBe("#111111");
    expect(session.settings.get().editor.tabSize).toBe(4);
    expect(session.settings.get().dailyNotes.folder).toBe("Journal");

    session.settings.update({ appearance: { accent: "#5fb6f0" } });
    await wait(200);
    session.settings.update({ appearance: { fontSize: 20 } });
    const settingsWrites = () => cfg.writes.filter((write) => write.key === "settings");
    // Timers run late on a busy machine: wait for the write, then make sure no second one follows.
    await vi.waitFor(() => expect(settingsWrites().length).toBeGreaterThan(0), { timeout: 5000 });
    await wait(600);
    const writes = settingsWrites();
    expect(writes).toHaveLength(1);
    expect(Object.keys(writes[0].value as object)).toEqual(["appearance", "editor", "hotkeys"]);
    expect(writes[0].value).toMatchObject({ appearance: { accent: "#5fb6f0", fontSize: 20 } });
    const perVault = JSON.parse(await vault.fs.readText(APP_SETTINGS_FILE));
    expect(perVault.dailyNotes.folder).toBe("Journal");
    expect(perVault.editor).toBeUndefined();
    expect(document.documentElement.style.getPropertyValue("--cr-accent")).toBe("#5fb6f0");
  });

  it("sends settings-changed once per changed section; dispose writes a pending change and releases the vault", async () => {
    const { cfg, platform, host } = setup();
    session = await openSession(await platform.openVault("a"), platform, { notices });
    const changed: string[] = [];
    const closed = vi.fn();
    session.ctx.events.on("settings-changed", ({ key }) => changed.push(key));
    session.ctx.events.on("vault-closed", closed);
    session.settings.update({ editor: { tabSize: 2 } });
    expect(changed).toEqual(["editor"]);
    session.settings.update({ editor: { tabSize: 2 } });
    expect(changed).toEqual(["editor"]);

    const vault = session.vault;
    await session.dispose();
    session = null;
    expect(cfg.writes.filter((write) => write.key === "settings")).toHaveLength(1);
    expect(closed).toHaveBeenCalledWith({ name: "Vault a" });
    expect(vault.isOpen).toBe(false);
    expect(host.open.size).toBe(0);
  });

  it("a damaged app-settings.json gives defaults and is kept aside before the first save", async () => {
    const { platform, vault } = setup({ "Welcome.md": "# Hi" }, { settings: JSON.parse('{"__proto__": {"x": 1}, "appearance": [1]}') });
    await vault.fs.writeText(APP_SETTINGS_FILE, '{"dailyNotes": {"folder": ');
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    session = await openSession(await platform.openVault("a"), platform, { notices });
    expect(session.settings.get().dailyNotes.folder).toBe("Daily");
    expect(session.settings.get().appearance.theme).toBe("system");
    session.settings.update({ dailyNotes: { folder: "Journal" } });
    await session.dispose();
    session = null;
    const kept = (await vault.fs.list(".corvane")).map((entry) => entry.path).filter((path) => path.includes(".corrupt-"));
    expect(kept).toHaveLength(1);
    expect(await vault.fs.readText(kept[0])).toBe('{"dailyNotes": {"folder": ');
    expect(JSON.parse(await vault.fs.readText(APP_SETTINGS_FILE)).dailyNotes.folder).toBe("Journal");
    warn.mockRestore();
  });

  it("a page hide writes pending settings at once", async () => {
    const { cfg, platform } = setup();
    session = await openSession(await platform.openVault("a"), platform, { notices });
    session.settings.update({ editor: { useTabs: true } });
    window.dispatchEvent(new Event("pagehide"));
    expect(cfg.writes.filter((write) => write.key === "settings")).toHaveLength(1);
  });

  it("a failing engine open and a failing dispose step both leave the vault released", async () => {
    const { platform, host, vault } = setup();
    vault.fs.list = async () => {
      throw new Error("disk gone");
    };
    await expect(openSession(await platform.openVault("a"), platform, { notices })).rejects.toThrow("disk gone");
    expect(host.open.size).toBe(0);

    const other = setup();
    session = await openSession(await other.platform.openVault("a"), other.platform, {
      notices,
      flushDocuments: async () => {
        throw new Error("editor refused");
      },
    });
    const engine = session.vault;
    await expect(session.dispose()).rejects.toThrow("editor refused");
    session = null;
    expect(engine.isOpen).toBe(false);
    expect(other.host.open.size).toBe(0);
  });
});

describe("session layout", () => {
  it("a first opening shows the welcome note; the next one keeps the saved tabs minus deleted files", async () => {
    const { platform, vault } = setup({ "Welcome.md": "# Hi", "Notes/Keep.md": "# Keep", "Gone.md": "# Gone" });
    session = await openSession(await platform.openVault("a"), platform, { notices, now: () => 7 });
    expect(session.workspace.activeFile()).toBe("Welcome.md");
    session.workspace.openFile("Gone.md", { newTab: true });
    session.workspace.openFile("Notes/Keep.md", { newTab: true });
    await session.dispose();
    session = null;
    const saved = JSON.parse(await vault.fs.readText(".corvane/workspace.json"));
    expect(Object.keys(saved)).toEqual(["version", "main", "left", "right", "activeLeafId", "recentFiles"]);
    const layouts = JSON.parse(await vault.fs.readText(".corvane/workspaces.json"));
    expect(layouts.history.map((entry: { name: string; savedAt: number }) => [entry.name, entry.savedAt])).toEqual([["Last session", 7]]);

    await vault.fs.remove("Gone.md");
    session = await openSession(await platform.openVault("a"), platform, { notices });
    const files = session.workspace.getState().main;
    expect(files.type === "tabs" && files.leaves.map((leaf) => leaf.view.state.file)).toEqual(["Welcome.md", "Notes/Keep.md"]);
    expect(session.workspace.activeFile()).toBe("Notes/Keep.md");
    expect(session.commands.get("workspace:new-tab")).toBeDefined();
  });

  it("renames and deletions reach the layout; an outside deletion of a note with unsaved text keeps its tab", async () => {
    const { platform } = setup({ "Welcome.md": "# Hi", "Draft.md": "# Draft", "Other.md": "# Other" });
    session = await openSession(await platform.openVault("a"), platform, { notices, holdsUnsavedText: (path) => path === "Draft.md" });
    const changed = vi.fn();
    session.ctx.events.on("active-file-changed", changed);
    session.workspace.openFile("Draft.md", { newTab: true });
    expect(changed).toHaveBeenLastCalledWith({ path: "Draft.md" });
    await session.vault.rename("Welcome.md", "Hello.md");
    expect(session.workspace.getState().recentFiles).toContain("Hello.md");
    session.vault.events.emit("file-deleted", { path: "Draft.md", external: true });
    expect(session.workspace.activeFile()).toBe("Draft.md");
    session.vault.events.emit("file-deleted", { path: "Draft.md", external: false });
    expect(session.workspace.activeFile()).toBe("Hello.md");
  });

  it("asks the open documents whether a deleted note holds unsaved text when no rule is given", async () => {
    const { platform } = setup({ "Welcome.md": "# Hi", "Notes/Draft.md": "# Draft" });
    session = await openSession(await platform.openVault("a"), platform, { notices });
    const unregister = registerUnsavedTextSource({ vault: session.vault, unsavedPaths: () => ["Notes/Draft.md"] });
    try {
      session.workspace.openFile("Notes/Draft.md", { newTab: true });
      session.vault.events.emit("file-deleted", { path: "Notes", external: true });
      expect(session.workspace.activeFile()).toBe("Notes/Draft.md");
    } finally {
      unregister();
    }
    session.vault.events.emit("file-deleted", { path: "Notes", external: true });
    expect(session.workspace.activeFile()).toBe("Welcome.md");
  });
});
