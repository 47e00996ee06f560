import { afterEach, describe, expect, it, vi } from "vitest";
import {
  BOOKMARKS_FILE,
  createCommandRegistry,
  createSettingsStore,
  createWorkspaceStore,
  activeLeafOf,
  isModuleEnabled,
  type NoticeOptions,
  type SessionContext,
} from "@corvane/core";
import { Emitter, MemoryVaultFs, VaultError, detectPlatform, type PlatformInfo } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { registerCoreCommands } from "../src/coreCommands/registerCoreCommands";
import { CORE_COMMAND_IDS } from "../src/coreCommands/coreCommandIds";
import type { CommandHooks } from "../src/coreCommands/commandHooks";

const engines: VaultEngine[] = [];
afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
});

interface Harness {
  ctx: SessionContext;
  fs: MemoryVaultFs;
  notices: Array<[string, NoticeOptions | undefined]>;
  hooks: CommandHooks & { answers: unknown[] };
  run(id: string): Promise<boolean>;
}

async function setup(files: Record<string, string> = {}, hookOverrides: Partial<CommandHooks> = {}, withOptional = true): Promise<Harness> {
  const fs = new MemoryVaultFs(files);
  const vault = createVaultEngine({ fs, name: "My: Vault" });
  engines.push(vault);
  await vault.open();
  const settings = createSettingsStore();
  const platform: PlatformInfo = { ...detectPlatform(), modKey: "Ctrl" };
  const commands = createCommandRegistry({ settings, platform });
  const workspace = createWorkspaceStore();
  const notices: Array<[string, NoticeOptions | undefined]> = [];
  const ctx: SessionContext = {
    platform,
    vault,
    settings,
    commands,
    workspace,
    notices: { show: (message, options) => void notices.push([message, options]) },
    events: new Emitter(),
  };
  const answers: unknown[] = [];
  const next = () => answers.shift();
  const hooks = {
    answers,
    promptText: vi.fn(async (options: { validate?: (text: string) => string | null }) => {
      const text = next() as string | null;
      if (text !== null && options.validate?.(text)) throw new Error(`refused: ${options.validate(text)}`);
      return text;
    }),
    confirm: vi.fn(async () => next() as boolean),
    pickFromList: vi.fn(async () => next() as never),
    ...(withOptional
      ? {
        insertAtCursor: vi.fn(() => true),
        saveFile: vi.fn(async () => true),
        openFileRecovery: vi.fn(),
        openVaultSwitcher: vi.fn(),
        openSettings: vi.fn(),
        openCommandPalette: vi.fn(),
        openQuickSwitcher: vi.fn(),
      }
      : {}),
    ...hookOverrides,
  } as unknown as Harness["hooks"];
  registerCoreCommands(ctx, hooks);
  return { ctx, fs, notices, hooks, run: (id) => commands.run(id) };
}

describe("registration", () => {
  it("registers the 18 commands that need no hook, and the other 7 only with theirs", async () => {
    const bare = await setup({}, {}, false);
    expect(bare.ctx.commands.list({ includeUnavailable: true }).map((command) => command.id)).toEqual([
      "app:new-note", "app:new-folder", "canvas:new-canvas", "daily-notes:open-today", "daily-notes:open-previous",
      "daily-notes:open-next", "random-note:open-random", "global-search:open", "graph:open", "graph:open-local",
      "app:toggle-left-sidebar", "app:toggle-right-sidebar", "markdown:toggle-reading-mode", "bookmarks:bookmark-current-file",
      "app:create-backup-copy", "app:delete-current-file", "app:rename-current-file", "app:open-trash",
    ]);
    const full = await setup();
    const all = full.ctx.commands.list({ includeUnavailable: true });
    expect(all.length).toBe(25);
    expect(new Set(all.map((command) => command.id))).toEqual(new Set(Object.values(CORE_COMMAND_IDS)));
    expect(all.every((command) => command.source === "core")).toBe(true);
    expect(full.ctx.commands.get("daily-notes:open-today")?.hotkeys).toEqual([{ mods: ["Mod", "Alt"], key: "d" }]);
    expect(full.ctx.commands.get("app:toggle-right-sidebar")?.hotkeys).toEqual([{ mods: ["Mod", "Shift"], key: "\\" }]);
    expect(full.ctx.commands.get("app:export-vault-zip")?.hotkeys).toEqual([]);
  });

  it("follows module switches, settings and the active file at once", async () => {
    const { ctx } = await setup({ "a.md": "", "b.canvas": "{}" });
    const available = (id: string) => ctx.commands.isAvailable(id);
    expect(available("bookmarks:bookmark-current-file")).toBe(false);
    ctx.workspace.openFile("a.md");
    expect(["bookmarks:bookmark-current-file", "templates:insert-template", "markdown:toggle-reading-mode", "graph:open-local"].map(available)).toEqual([
      true, true, true, true,
    ]);
    ctx.settings.update({ modules: { bookmarks: false, templates: false } });
    expect(available("bookmarks:bookmark-current-file")).toBe(false);
    expect(available("templates:insert-template")).toBe(false);
    ctx.settings.update({ dailyNotes: { enabled: false } });
    expect(available("daily-notes:open-today")).toBe(false);
    ctx.workspace.openFile("b.canvas");
    expect(available("graph:open-local")).toBe(false);
    expect(available("app:delete-current-file")).toBe(true);
  });
});

describe("isModuleEnabled", () => {
  it.each([
    [{}, "graph", true],
    [{ graph: false }, "graph", false],
    [{ graph: "no" }, "graph", true],
    [{}, "unknown-module", false],
    [{ "unknown-module": true }, "unknown-module", true],
    [JSON.parse('{"__proto__": false}'), "__proto__", false],
    [{}, "__proto__", false],
    [{}, "constructor", false],
  ])("%j, %s → %s", (modules, id, expected) => {
    expect(isModuleEnabled({ modules: modules as Record<string, boolean> }, id)).toBe(expected);
  });
});

describe("file commands", () => {
  it("makes nested folders under the new-note folder and refuses empty names", async () => {
    const h = await setup({ "x/keep.md": "" });
    await h.ctx.vault.updateConfig({ newNoteLocation: "folder", newNoteFolder: "x" });
    h.hooks.answers.push(" a / b ");
    await h.run("app:new-folder");
    expect((await h.fs.stat("x/a/b"))?.kind).toBe("dir");
    expect(h.notices.at(-1)).toEqual(['Created folder "x/a/b"', { kind: "success" }]);
    const prompt = vi.mocked(h.hooks.promptText).mock.calls[0][0];
    expect(prompt).toMatchObject({ title: "New folder", label: "Folder name (inside x)", placeholder: "Folder name", confirmLabel: "Create" });
    expect(["  /  / ", "..", "a/../b"].map((text) => prompt.validate!(text))).toEqual(["Enter a folder name", "Enter a folder name", "Enter a folder name"]);
    expect(prompt.validate!("a\\b")).toBe("A folder with this name already exists");
    expect(prompt.validate!(".corvane/con")).toBeNull();
  });

  it("renames the active file keeping its extension in lower case", async () => {
    const h = await setup({ "Notes/Plan.MD": "x", "Notes/Other.md": "" });
    h.ctx.workspace.openFile("Notes/Plan.MD");
    h.hooks.answers.push("Draft.md");
    await h.run("app:rename-current-file");
    expect(await h.fs.readText("Notes/Draft.md")).toBe("x");
    const prompt = vi.mocked(h.hooks.promptText).mock.calls[0][0];
    expect(prompt).toMatchObject({ title: "Rename file", label: "New name", initialValue: "Plan", selectRange: [0, 4], confirmLabel: "Rename" });
    expect(prompt.validate!("Other")).toBe("A file with this name already exists");
    expect(prompt.validate!(" .. ")).toBe("Enter a file name");
    h.ctx.workspace.openFile("Notes/Draft.md");
    h.hooks.answers.push("Draft.txt");
    await h.run("app:rename-current-file");
    expect(await h.fs.stat("Notes/Draft.txt.md")).not.toBeNull();
  });

  it("writes a new canvas under the first free name, byte for byte", async () => {
    const h = await setup({ "Untitled.canvas": "{}" });
    await h.run("canvas:new-canvas");
    expect(await h.fs.readText("Untitled 1.canvas")).toBe('{\n  "nodes": [],\n  "edges": []\n}\n');
    expect(h.ctx.workspace.activeFile()).toBe("Untitled 1.canvas");
  });

  it("reports a failed action by its name and a short reason", async () => {
    const h = await setup({ "Notes/x.md": "" });
    await h.ctx.vault.updateConfig({ newNoteLocation: "folder", newNoteFolder: "Notes" });
    vi.spyOn(h.ctx.vault, "createNote").mockRejectedValue(new VaultError("EXISTS", "File already exists: Notes/Untitled.md"));
    await h.run("app:new-note");
    expect(h.notices.at(-1)).toEqual(["New note failed: a file or folder with that name already exists.", { kind: "error" }]);
  });

  it("moves the active file to the trash and brings it back with Undo", async () => {
    const h = await setup({ "a.md": "text" });
    h.ctx.workspace.openFile("a.md");
    h.hooks.answers.push(false);
    await h.run("app:delete-current-file");
    expect(await h.fs.stat("a.md")).not.toBeNull();
    h.hooks.answers.push(true);
    await h.run("app:delete-current-file");
    expect(vi.mocked(h.hooks.confirm).mock.calls[0][0]).toEqual({
      title: "Delete file",
      message: 'Move "a.md" to the trash? You can restore it from the trash.',
      confirmLabel: "Move to trash",
      destructive: true,
    });
    expect(await h.fs.stat("a.md")).toBeNull();
    expect(h.ctx.workspace.activeFile()).toBeNull();
    const [message, options] = h.notices.at(-1)!;
    expect(message).toBe('Moved "a.md" to the trash.');
    options!.action!.run();
    await vi.waitFor(() => expect(h.ctx.workspace.activeFile()).toBe("a.md"));
    expect(await h.fs.readText("a.md")).toBe("text");
  });

  it("writes a backup archive into the reserved folder", async () => {
    const h = await setup({ "a.md": "one", "b/c.md": "two" });
    await h.run("app:create-backup-copy");
    const backups = await h.fs.list(".corvane/backups");
    expect(backups.length).toBe(1);
    expect(backups[0].path).toMatch(/^\.corvane\/backups\/My Vault backup \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.zip$/);
    const bytes = await h.fs.readBytes(backups[0].path);
    expect([...bytes.slice(0, 4)]).toEqual([0x50, 0x4b, 0x03, 0x04]);
    expect(h.notices.at(-1)).toEqual([`Backup saved: 2 files in ${backups[0].path}`, { kind: "success" }]);
  });

  it("shows the export as done only when the file was saved", async () => {
    const saveFile = vi.fn(async (_name: string, _bytes: Uint8Array, _type: string) => false);
    const h = await setup({ "a.md": "" }, { saveFile });
    await h.run("app:export-vault-zip");
    expect(saveFile.mock.calls[0][0]).toMatch(/^My Vault \d{4}-\d\d-\d\d\.zip$/);
    expect(saveFile.mock.calls[0][2]).toBe("application/zip");
    expect(h.notices).toEqual([]);
    saveFile.mockResolvedValue(true);
    await h.run("app:export-vault-zip");
    expect(h.notices.at(-1)?.[0]).toMatch(/^Exported My Vault \d{4}-\d\d-\d\d\.zip$/);
  });
});

describe("navigation and editor commands", () => {
  it("opens today's note, creating it from the template with a warning when the template is gone", async () => {
    const h = await setup({});
    h.ctx.settings.update({ dailyNotes: { templatePath: "T/Gone.md" } });
    await h.run("daily-notes:open-today");
    const today = h.ctx.workspace.activeFile()!;
    expect(today).toMatch(/^Daily\/\d{4}-\d\d-\d\d\.md$/);
    expect(await h.fs.stat(today)).not.toBeNull();
    expect(h.notices).toEqual([['Daily note template "T/Gone.md" was not found; created an empty note.', { kind: "warning" }]]);
  });

  it("opens the only note though it is active, and never a template", async () => {
    const h = await setup({ "only.md": "", "Templates/t.md": "" });
    h.ctx.workspace.openFile("only.md");
    await h.run("random-note:open-random");
    expect(h.ctx.workspace.activeFile()).toBe("only.md");
    const templatesOnly = await setup({ "Templates/t.md": "" });
    expect(templatesOnly.ctx.commands.isAvailable("random-note:open-random")).toBe(true);
    await templatesOnly.run("random-note:open-random");
    expect(templatesOnly.notices).toEqual([["There are no notes to open.", { kind: "info" }]]);
  });

  it.each([
    ["source", undefined, "reading"],
    ["source", "reading", "source"],
    ["reading", "reading", "live"],
    ["live", "live", "reading"],
    ["reading", undefined, "live"],
  ] as const)("with the default mode %s toggles %s to %s", async (defaultMode, current, expected) => {
    const h = await setup({ "a.md": "" });
    h.ctx.settings.update({ editor: { defaultMode } });
    h.ctx.workspace.openFile("a.md", current === undefined ? {} : { mode: current });
    await h.run("markdown:toggle-reading-mode");
    expect(activeLeafOf(h.ctx.workspace.getState())?.view.state.mode).toBe(expected);
  });

  it("bookmarks the active file once", async () => {
    const h = await setup({ "a.md": "", "b.canvas": "{}" });
    h.ctx.workspace.openFile("b.canvas");
    await h.run("bookmarks:bookmark-current-file");
    await h.run("bookmarks:bookmark-current-file");
    expect(h.notices.map(([message]) => message)).toEqual(["Bookmarked.", "This file is already bookmarked."]);
    expect(JSON.parse(await h.fs.readText(BOOKMARKS_FILE)).items).toMatchObject([{ type: "canvas", path: "b.canvas" }]);
  });

  it("inserts a picked template at the cursor, or asks for a click into the note", async () => {
    const h = await setup({ "Notes/Plan.md": "", "Templates/Day.md": "# {{title}}\n{{cursor}}" });
    h.ctx.workspace.openFile("Notes/Plan.md");
    h.hooks.answers.push("Templates/Day.md");
    await h.run("templates:insert-template");
    expect(vi.mocked(h.hooks.pickFromList).mock.calls[0][0]).toEqual({
      title: "Insert template",
      placeholder: "Choose a template",
      items: [{ label: "Day", icon: "template", value: "Templates/Day.md" }],
    });
    expect(h.hooks.insertAtCursor).toHaveBeenCalledWith("# Plan\n", { cursorOffset: 7 });
    vi.mocked(h.hooks.insertAtCursor!).mockReturnValue(false);
    h.hooks.answers.push("Templates/Day.md");
    await h.run("templates:insert-template");
    expect(h.notices.at(-1)).toEqual(["Click into the note you want to insert the template into.", { kind: "warning" }]);
    h.ctx.settings.update({ templates: { folder: "Nothing" } });
    await h.run("templates:insert-template");
    expect(h.notices.at(-1)?.[0]).toBe('No templates found in "Nothing". Add notes to that folder or create the built-in set in Settings.');
  });

  it("opens views and hands the rest to the hooks", async () => {
    const h = await setup({ "a.md": "" });
    await h.run("global-search:open");
    expect(h.ctx.workspace.getState().left.tabs.some((leaf) => leaf.view.type === "search")).toBe(true);
    await h.run("graph:open");
    expect(activeLeafOf(h.ctx.workspace.getState())?.view).toEqual({ type: "graph", state: { local: false } });
    await h.run("app:open-command-palette");
    await h.run("app:open-quick-switcher");
    await h.run("app:switch-vault");
    expect([h.hooks.openCommandPalette, h.hooks.openQuickSwitcher, h.hooks.openVaultSwitcher].map((hook) => vi.mocked(hook!).mock.calls.length)).toEqual([1, 1, 1]);
    h.ctx.workspace.openFile("a.md");
    await h.run("file-recovery:open");
    expect(h.hooks.openFileRecovery).toHaveBeenCalledWith("a.md");
  });
});
