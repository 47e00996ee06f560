import {
  activeLeafOf,
  bookmarksFor,
  expandTemplateFile,
  formatDate,
  isModuleEnabled,
  listTemplates,
  parseHotkeyList,
  type Command,
  type NoticeOptions,
  type SessionContext,
} from "@corvane/core";
import { isNotePath, sanitizeFileName, stemName, joinVaultPath } from "@corvane/shared-types";
import { VaultError } from "@corvane/shared-types";
import { adjacentDailyNote } from "../dailyNotes/adjacentDailyNote";
import { ensureDailyNote } from "../dailyNotes/ensureDailyNote";
import { defaultNewNoteFolder } from "../newNote/defaultNewNoteFolder";
import { pickRandomNote } from "../randomNote/pickRandomNote";
import type { CommandHooks } from "./commandHooks";
import { failureReason } from "./commandFailure";
import { CORE_COMMAND_IDS as IDS } from "./coreCommandIds";
import { nextReadingMode } from "./readingMode";
import { renamePromptValue, typedFolderPath, typedRenameTarget } from "./typedNames";

/** The names tried for a new canvas: "Untitled", then "Untitled 1" and on, up to this many. */
const MAX_CANVAS_NAMES = 1_000;
/** The text of an empty canvas file. */
const EMPTY_CANVAS = JSON.stringify({ nodes: [], edges: [] }, null, 2) + "\n";
/** Where backups go. */
const BACKUP_FOLDER = ".corvane/backups";
const BACKUP_STAMP = "YYYY-MM-DD HH.mm.ss";
const EXPORT_DATE = "YYYY-MM-DD";

/** One row of the core command table. */
interface CoreCommand {
  readonly id: string;
  readonly name: string;
  readonly section: string;
  readonly icon: string;
  readonly hotkeys?: readonly string[];
  /** The availability rule; always available without one. */
  readonly available?: () => boolean;
  readonly run: () => unknown;
}

/**
 * Registers the 25 core commands of an open vault (those that need an optional
 * hook only when it is there). Availability is worked out each time it is asked,
 * so module switches, settings and the active file count at once. A failure
 * becomes the notice "<name> failed: <reason>". Answers the function that
 * removes every command it registered.
 */
export function registerCoreCommands(ctx: SessionContext, hooks: CommandHooks): () => void {
  const { vault, settings, workspace, commands } = ctx;
  const notify = (message: string, options: NoticeOptions) => (hooks.notice ? hooks.notice(message, options) : void ctx.notices.show(message, options));
  const moduleOn = (id: string) => isModuleEnabled(settings.get(), id);
  const activeFile = () => workspace.activeFile();
  const activeNote = () => {
    const path = activeFile();
    return path !== null && isNotePath(path) ? path : null;
  };
  const dailyNotesOn = () => moduleOn("daily-notes") && settings.get().dailyNotes.enabled;

  const newNoteFolder = () => defaultNewNoteFolder(vault, activeFile());

  const safeVaultName = () => sanitizeFileName(vault.name, "vault");

  async function newFolder(): Promise<void> {
    const base = newNoteFolder();
    const text = await hooks.promptText({
      title: "New folder",
      label: base === "" ? "Folder name" : `Folder name (inside ${base})`,
      placeholder: "Folder name",
      confirmLabel: "Create",
      validate: (typed) => {
        const path = typedFolderPath(base, typed);
        if (path === null) return "Enter a folder name";
        return vault.allFolders().includes(path) ? "A folder with this name already exists" : null;
      },
    });
    if (text === null) return;
    const path = typedFolderPath(base, text);
    if (path === null) return;
    await vault.createFolder(path);
    notify(`Created folder "${path}"`, { kind: "success" });
  }

  async function newCanvas(): Promise<void> {
    const folder = newNoteFolder();
    for (let counter = 0; counter < MAX_CANVAS_NAMES; counter++) {
      const path = joinVaultPath(folder, counter === 0 ? "Untitled.canvas" : `Untitled ${counter}.canvas`);
      if (vault.getEntry(path) || (await vault.fs.stat(path)) !== null) continue;
      await vault.saveNote(path, EMPTY_CANVAS, { expectedMtimeMs: null, snapshot: false });
      workspace.openFile(path, { newTab: true });
      return;
    }
    throw new VaultError("EXISTS", 'Could not find a free name for "Untitled"', folder);
  }

  async function openToday(): Promise<void> {
    const result = await ensureDailyNote(vault, settings.get().dailyNotes, new Date());
    if (result.templateWarning) notify(result.templateWarning, { kind: "warning" });
    workspace.openFile(result.path);
  }

  async function openAdjacent(direction: -1 | 1): Promise<void> {
    workspace.openFile(await adjacentDailyNote(vault, settings.get().dailyNotes, activeFile() ?? "", direction));
  }

  function openRandom(): void {
    const active = activeFile();
    const note = pickRandomNote(vault, { exclude: active === null ? [] : [active], excludeFolders: [settings.get().templates.folder] });
    if (!note) {
      notify("There are no notes to open.", { kind: "info" });
      return;
    }
    workspace.openFile(note.path);
  }

  function toggleReadingMode(): void {
    const leaf = activeLeafOf(workspace.getState());
    if (!leaf || leaf.view.type !== "markdown") return;
    workspace.setLeafState(leaf.id, { mode: nextReadingMode(leaf.view.state.mode, settings.get().editor.defaultMode) });
  }

  async function bookmarkCurrentFile(): Promise<void> {
    const path = activeFile();
    if (path === null) return;
    const store = bookmarksFor(vault);
    await store.whenLoaded();
    if (store.findFor(path)) {
      notify("This file is already bookmarked.", { kind: "info" });
      return;
    }
    await store.add({ type: /\.canvas$/i.test(path) ? "canvas" : "file", path });
    notify("Bookmarked.", { kind: "success" });
  }

  async function createBackupCopy(): Promise<void> {
    const backup = await vault.createBackup();
    const path = `${BACKUP_FOLDER}/${safeVaultName()} backup ${formatDate(new Date(backup.createdAt), BACKUP_STAMP)}.zip`;
    await vault.fs.writeBytes(path, backup.data);
    notify(`Backup saved: ${backup.fileCount} files in ${path}`, { kind: "success" });
  }

  async function deleteCurrentFile(): Promise<void> {
    const path = activeFile();
    const leafId = workspace.activeLeafId();
    if (path === null) return;
    const confirmed = await hooks.confirm({
      title: "Delete file",
      message: `Move "${path}" to the trash? You can restore it from the trash.`,
      confirmLabel: "Move to trash",
      destructive: true,
    });
    if (!confirmed) return;
    const entry = await vault.trash(path);
    workspace.closeLeaf(leafId);
    notify(`Moved "${path}" to the trash.`, {
      kind: "info",
      action: {
        label: "Undo",
        run: () => {
          vault.restoreFromTrash(entry.id).then(
            (restored) => workspace.openFile(restored),
            (error: unknown) => notify(`Could not restore the file: ${failureReason(error)}`, { kind: "error" }),
          );
        },
      },
    });
  }

  async function renameCurrentFile(): Promise<void> {
    const path = activeFile();
    if (path === null) return;
    const initial = renamePromptValue(path);
    const taken = (target: string) => vault.getEntry(target) !== undefined || vault.allFolders().includes(target);
    const text = await hooks.promptText({
      title: "Rename file",
      label: "New name",
      initialValue: initial,
      selectRange: [0, initial.length],
      confirmLabel: "Rename",
      validate: (typed) => {
        const target = typedRenameTarget(path, typed);
        if (target === null) return "Enter a file name";
        return target !== path && taken(target) ? "A file with this name already exists" : null;
      },
    });
    if (text === null) return;
    const target = typedRenameTarget(path, text);
    if (target === null || target === path) return;
    await vault.rename(path, target);
  }

  async function insertTemplate(): Promise<void> {
    const note = activeNote();
    if (note === null || !hooks.insertAtCursor) return;
    const folder = settings.get().templates.folder;
    const templates = listTemplates(vault, folder);
    if (templates.length === 0) {
      notify(`No templates found in "${folder}". Add notes to that folder or create the built-in set in Settings.`, { kind: "info" });
      return;
    }
    const chosen = await hooks.pickFromList<string>({
      title: "Insert template",
      placeholder: "Choose a template",
      items: templates.map((template) => ({ label: template.label, icon: "template", value: template.path })),
    });
    if (chosen === null) return;
    const now = new Date();
    const expanded = await expandTemplateFile(vault, chosen, { title: stemName(note), date: now, time: now });
    const inserted = await (expanded.cursorOffset === null
      ? hooks.insertAtCursor(expanded.text)
      : hooks.insertAtCursor(expanded.text, { cursorOffset: expanded.cursorOffset }));
    if (!inserted) notify("Click into the note you want to insert the template into.", { kind: "warning" });
  }

  async function exportVaultZip(): Promise<void> {
    if (!hooks.saveFile) return;
    const bytes = await vault.exportZip();
    const name = `${safeVaultName()} ${formatDate(new Date(), EXPORT_DATE)}.zip`;
    if (await hooks.saveFile(name, bytes, "application/zip")) notify(`Exported ${name}`, { kind: "success" });
  }

  const table: CoreCommand[] = [
    {
      id: IDS.newNote,
      name: "New note",
      section: "Files",
      icon: "plus",
      hotkeys: ["Mod+N"],
      run: async () => workspace.openFile((await vault.createNote({ folder: newNoteFolder() })).path, { newTab: true }),
    },
    { id: IDS.newFolder, name: "New folder", section: "Files", icon: "folder", run: newFolder },
    { id: IDS.newCanvas, name: "New canvas", section: "Files", icon: "canvas", available: () => moduleOn("canvas"), run: newCanvas },
    {
      id: IDS.openDailyNote,
      name: "Open today's daily note",
      section: "Daily notes",
      icon: "calendar",
      hotkeys: ["Mod+Alt+D"],
      available: dailyNotesOn,
      run: openToday,
    },
    { id: IDS.previousDailyNote, name: "Open previous daily note", section: "Daily notes", icon: "back", available: dailyNotesOn, run: () => openAdjacent(-1) },
    { id: IDS.nextDailyNote, name: "Open next daily note", section: "Daily notes", icon: "forward", available: dailyNotesOn, run: () => openAdjacent(1) },
    {
      id: IDS.openRandomNote,
      name: "Open random note",
      section: "Navigation",
      icon: "random",
      available: () => moduleOn("random-note") && vault.allNotes().length > 0,
      run: openRandom,
    },
    {
      id: IDS.searchVault,
      name: "Search vault",
      section: "Navigation",
      icon: "search",
      hotkeys: ["Mod+Shift+F"],
      run: () => {
        workspace.openView({ type: "search", state: {} }, { side: "left" });
        hooks.focusSearch?.();
      },
    },
    {
      id: IDS.openGraph,
      name: "Open graph view",
      section: "Graph",
      icon: "graph",
      hotkeys: ["Mod+G"],
      available: () => moduleOn("graph"),
      run: () => (hooks.openGraph ? hooks.openGraph({ local: false }) : workspace.openView({ type: "graph", state: { local: false } }, { newTab: true })),
    },
    {
      id: IDS.openLocalGraph,
      name: "Open local graph",
      section: "Graph",
      icon: "graph",
      hotkeys: ["Mod+Shift+G"],
      available: () => moduleOn("graph") && activeNote() !== null,
      run: () => {
        const file = activeNote();
        if (file === null) return;
        if (hooks.openGraph) hooks.openGraph({ local: true, file });
        else workspace.openView({ type: "graph", state: { local: true, file } }, { split: "right" });
      },
    },
    { id: IDS.toggleLeftSidebar, name: "Toggle left sidebar", section: "Layout", icon: "sidebar-left", hotkeys: ["Mod+\\"], run: () => workspace.toggleSidebar("left") },
    {
      id: IDS.toggleRightSidebar,
      name: "Toggle right sidebar",
      section: "Layout",
      icon: "sidebar-right",
      hotkeys: ["Mod+Shift+\\"],
      run: () => workspace.toggleSidebar("right"),
    },
    {
      id: IDS.toggleReadingMode,
      name: "Toggle reading mode",
      section: "Editor",
      icon: "eye",
      hotkeys: ["Mod+E"],
      available: () => activeLeafOf(workspace.getState())?.view.type === "markdown",
      run: toggleReadingMode,
    },
    {
      id: IDS.bookmarkCurrentFile,
      name: "Bookmark current file",
      section: "Bookmarks",
      icon: "bookmark",
      hotkeys: ["Mod+Shift+D"],
      available: () => moduleOn("bookmarks") && activeFile() !== null,
      run: bookmarkCurrentFile,
    },
    { id: IDS.copyBackup, name: "Create a backup copy of the vault", section: "Vault", icon: "copy", run: createBackupCopy },
    { id: IDS.deleteCurrentFile, name: "Delete current file", section: "Files", icon: "trash", available: () => activeFile() !== null, run: deleteCurrentFile },
    {
      id: IDS.renameCurrentFile,
      name: "Rename current file",
      section: "Files",
      icon: "edit",
      hotkeys: ["F2"],
      available: () => activeFile() !== null,
      run: renameCurrentFile,
    },
    { id: IDS.openTrash, name: "Open trash", section: "Vault", icon: "trash", run: () => workspace.openView({ type: "trash", state: {} }, { newTab: true }) },
  ];
  if (hooks.insertAtCursor) {
    table.push({
      id: IDS.insertTemplate,
      name: "Insert template",
      section: "Templates",
      icon: "template",
      hotkeys: ["Mod+Alt+T"],
      available: () => moduleOn("templates") && activeNote() !== null,
      run: insertTemplate,
    });
  }
  if (hooks.saveFile) table.push({ id: IDS.exportVaultZip, name: "Export vault as zip", section: "Vault", icon: "download", run: exportVaultZip });
  const openFileRecovery = hooks.openFileRecovery;
  if (openFileRecovery) {
    table.push({
      id: IDS.openFileRecovery,
      name: "Open file recovery",
      section: "Vault",
      icon: "history",
      available: () => moduleOn("file-recovery") && activeNote() !== null,
      run: () => {
        const note = activeNote();
        if (note !== null) openFileRecovery(note);
      },
    });
  }
  const switchVault = hooks.openVaultSwitcher;
  if (switchVault) table.push({ id: IDS.switchVault, name: "Open another vault", section: "Vault", icon: "home", run: () => switchVault() });
  const openSettings = hooks.openSettings;
  if (openSettings) table.push({ id: IDS.openSettings, name: "Open settings", section: "App", icon: "settings", hotkeys: ["Mod+,"], run: () => openSettings() });
  const openPalette = hooks.openCommandPalette;
  if (openPalette) {
    table.push({ id: IDS.commandPalette, name: "Open command palette", section: "App", icon: "command", hotkeys: ["Mod+P"], run: () => openPalette() });
  }
  const openSwitcher = hooks.openQuickSwitcher;
  if (openSwitcher) {
    table.push({ id: IDS.quickSwitcher, name: "Open quick switcher", section: "Navigation", icon: "search", hotkeys: ["Mod+O"], run: () => openSwitcher() });
  }

  const removers = table.map((entry) => {
    const run = async () => {
      try {
        await entry.run();
      } catch (error) {
        notify(`${entry.name} failed: ${failureReason(error)}`, { kind: "error" });
      }
    };
    const command: Command = {
      id: entry.id,
      name: entry.name,
      icon: entry.icon,
      section: entry.section,
      hotkeys: parseHotkeyList(entry.hotkeys ?? []),
      source: "core",
      callback: run,
    };
    const available = entry.available;
    if (available) {
      return commands.register({
        ...command,
        checkCallback: (checking) => {
          const holds = available();
          if (!checking && holds) void run();
          return holds;
        },
      });
    }
    return commands.register(command);
  });
  return () => {
    for (const remove of removers) remove();
  };
}
