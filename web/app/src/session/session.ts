import {
  APP_SETTINGS_FILE,
  EXPLORER_FILE,
  WORKSPACE_FILE,
  activeFileOf,
  closeLeafInLayout,
  commandFailureText,
  createCommandRegistry,
  createWorkspaceSaver,
  createWorkspaceStore,
  fileOfLeaf,
  isDatabaseNote,
  leavesIn,
  openLayoutStore,
  parseWorkspace,
  registerWorkspaceCommands,
  removePathFromLayout,
  renamePathInLayout,
  bindAppearance,
  bindCustomCss,
  createSettingsStore,
  debounce,
  mergeSettings,
  readGlobalSettings,
  readVaultJson,
  splitSettings,
  writeVaultJson,
  holdsUnsavedText,
  clearAllLeafEditorState,
  type AppPlatform,
  type OpenedVault,
  type Settings,
  type SessionContext,
  type SessionNotices,
  type AppEventBus,
  type AppEvents,
} from "@corvane/core";
import { Emitter, stemName } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import type { Session } from "./sessionContext";
import { installWorkspaceMirror } from "./workspaceMirror";
import { createExplorerReveal } from "./explorerReveal";
import { bindSearchFocus } from "./searchFocus";
import { appParsePool } from "../workers/noteParsePool";
import { appInflatePool } from "../workers/pieceInflatePool";
import { appCacheCompressor } from "../workers/cacheCompressor";
import { EXPLORER_SAVE_DELAY_MS, bindExplorerState } from "../panels/explorer/explorerState";
import { explorerStore } from "../panels/explorer/explorerStore";
import { createCommandHooks } from "../coreCommands/commandHooks";
import { CORE_COMMAND_IDS } from "../coreCommands/coreCommandIds";
import { registerCoreCommands } from "../coreCommands/registerCoreCommands";
import { closeTemplateGallery, registerDatabaseCommands } from "../databases";
import { registerHabitCommands } from "../planner/habitCommands";
import { registerTaskCommands } from "../planner/taskCommands";
import { startReminders } from "../reminders";
import { startVaultSync } from "../sync";

/** How long settings changes gather before they are written. */
export const SETTINGS_SAVE_DELAY_MS = 400;

/**
 * How long after the session is built the reminders start: past the
 * workspace's first frames, which a large vault's first reminder check would
 * otherwise hold.
 */
export const REMINDERS_START_DELAY_MS = 600;

// The session's context and notice types live in the core, where views are registered against them.
export type { NoticeKind, NoticeOptions, SessionContext } from "@corvane/core";

/** How the session's commands and views talk to the user. */
export type Notices = SessionNotices;

// The session record lives beside its React context, so that views reach it without this file.
export type { Session } from "./sessionContext";

/** Options of `openSession`. */
export interface OpenSessionOptions {
  /** Indexing progress while the engine opens. */
  onProgress?: (done: number, total: number) => void;
  notices: Notices;
  /** Awaited before the engine closes, so editors write their notes first. */
  flushDocuments?: () => Promise<void>;
  /** Whether an editor holds unsaved text for the path or a note under it; such a tab survives an outside deletion. */
  holdsUnsavedText?: (path: string) => boolean;
  /** The clock of saved layouts. */
  now?: () => number;
}

/** The name under which the layout at the end of a session is kept. */
export const LAST_SESSION_LAYOUT = "Last session";

type Disposer = () => void | Promise<void>;

/** Runs every step, even after one failed; rejects with the first failure. */
async function runAll(steps: readonly Disposer[]): Promise<void> {
  let failure: { error: unknown } | null = null;
  for (const step of steps) {
    try {
      await step();
    } catch (error) {
      failure ??= { error };
    }
  }
  if (failure) throw failure.error;
}

function sendSettingsChanges(events: AppEventBus, previous: Settings, next: Settings): void {
  for (const key of Object.keys(next)) {
    if (!Object.is(Object.prototype.hasOwnProperty.call(previous, key) ? previous[key] : undefined, next[key])) {
      events.emit("settings-changed", { key });
    }
  }
  for (const key of Object.keys(previous)) {
    if (!Object.prototype.hasOwnProperty.call(next, key)) events.emit("settings-changed", { key });
  }
}

/**
 * How long the vault list shows before the parse workers start: a choice made
 * sooner opens with the workers started by the opening itself, since loading
 * the workers' code while a vault opens slowed an opening from the index cache.
 */
const PARSE_WORKERS_AHEAD_DELAY_MS = 1_500;
/** Workers started while the vault list shows go again when no vault is opened within this long. */
const PARSE_WORKERS_IDLE_MS = 60_000;

let workersAhead: ReturnType<typeof setTimeout> | null = null;

function cancelPrepareForOpening(): void {
  if (workersAhead !== null) clearTimeout(workersAhead);
  workersAhead = null;
}

/**
 * Readies the page for an opening while the vault list shows, time in which
 * the page waits for the user anyway: after a moment the parse workers start
 * and compile their parser, so that a large vault's notes are parsed as soon
 * as they are read. An opening that needs no workers lets them go; so does no opening.
 */
export function prepareForOpening(): void {
  cancelPrepareForOpening();
  workersAhead = setTimeout(() => {
    workersAhead = null;
    appParsePool()?.prepare?.({ releaseIfIdleMs: PARSE_WORKERS_IDLE_MS });
  }, PARSE_WORKERS_AHEAD_DELAY_MS);
}

/**
 * Builds the session of an opened vault in a fixed order: the engine (indexed
 * and watching), the settings with their saver, the event bus and the
 * session's services. When a step fails, what was built is taken down, the
 * vault released, and the failure passed on.
 */
export async function openSession(opened: OpenedVault, platform: AppPlatform, options: OpenSessionOptions): Promise<Session> {
  const { fs, name, ref } = opened;
  // The opening starts whatever workers it needs itself.
  cancelPrepareForOpening();
  const release = () => platform.releaseVault(opened).catch(() => undefined);
  performance.mark("corvane:session-start");
  const vault = createVaultEngine({
    fs,
    name,
    parsePool: appParsePool() ?? undefined,
    inflatePool: appInflatePool() ?? undefined,
    cacheCompressor: appCacheCompressor() ?? undefined,
  });
  const stopProgress = vault.events.on("index-progress", ({ done, total }) => options.onProgress?.(done, total));
  const opening = vault.open();
  // Read while the engine opens (its own reads asked for first), since none
  // of them needs the index; an opening that fails leaves their answers unheard.
  const settingsRead = Promise.all([readGlobalSettings(platform), readVaultJson(fs, APP_SETTINGS_FILE)]);
  const layoutRead = readVaultJson(fs, WORKSPACE_FILE);
  // The explorer's stored folders and order, so that its first drawing shows
  // them rather than drawing the tree again a moment after the workspace appears.
  const explorerRead = readVaultJson(fs, EXPLORER_FILE);
  settingsRead.catch(() => undefined);
  // Bound once the workspace exists: the store hands its callers this function.
  let revealInExplorer: (path: string) => void = () => undefined;
  // Step 4: the stored layout, read back through the layout reader. The
  // workspace and its saved layouts need no index, so they are made while the
  // engine opens; only the tabs on files that are gone wait for it.
  const workspaceMade = layoutRead.then(async (storedLayout) => {
    const workspace = createWorkspaceStore({
      initial: storedLayout === undefined ? undefined : parseWorkspace(JSON.stringify(storedLayout)),
      revealInExplorer: (path) => revealInExplorer(path),
      viewForFile: (path) => {
        const note = vault.getNote(path);
        return note && isDatabaseNote(note) ? "database" : undefined;
      },
    });
    const layouts = await openLayoutStore(fs, workspace, options.now);
    return { workspace, layouts, firstOpening: storedLayout === undefined };
  });
  workspaceMade.catch(() => undefined);
  try {
    await opening;
  } catch (error) {
    stopProgress();
    await vault.close().catch(() => undefined);
    await release();
    throw error;
  }
  stopProgress();

  const disposers: Disposer[] = [];
  const events: AppEventBus = new Emitter<AppEvents>();
  try {
    const [globalPart, vaultPart] = await settingsRead;
    // The writes under way, so that closing waits for them before the vault is released.
    let settingsWrites: Promise<unknown> = Promise.resolve();
    const saveSettings = debounce((current: Settings) => {
      const { global, vault: perVault } = splitSettings(current);
      settingsWrites = Promise.all([
        settingsWrites,
        platform.writeConfig("settings", global).catch(() => undefined),
        writeVaultJson(fs, APP_SETTINGS_FILE, perVault, (error) => console.warn("[corvane] could not save app data", error)),
      ]);
    }, SETTINGS_SAVE_DELAY_MS);
    const settings = createSettingsStore({ initial: mergeSettings(globalPart, vaultPart), onChange: saveSettings });
    const { workspace, layouts, firstOpening } = await workspaceMade;
    // Step 5: tabs on files that are gone.
    let pruned = workspace.getState();
    for (const leaf of leavesIn(pruned, "main")) {
      const file = fileOfLeaf(leaf);
      if (file !== null && !vault.getEntry(file)) pruned = closeLeafInLayout(pruned, leaf.id);
    }
    workspace.setState(pruned);
    // Steps 6 to 8: the layout saver, the saved layouts (opened above) and the commands.
    const workspaceSaver = createWorkspaceSaver(fs, workspace.getState);
    const commands = createCommandRegistry({
      settings,
      platform: platform.info,
      onError: (id, error) => options.notices.show(commandFailureText(id, error), { kind: "error" }),
    });

    await explorerRead.catch(() => undefined);
    const explorerState = bindExplorerState(fs, explorerStore, EXPLORER_SAVE_DELAY_MS, explorerRead);
    disposers.push(explorerState);
    revealInExplorer = createExplorerReveal({ workspace, vault });

    const flushSavers = async () => {
      saveSettings.flush();
      await Promise.all([settingsWrites, workspaceSaver.flush(), explorerState.flush()]);
    };

    // A change made just before the window closes still reaches the disk: the
    // shell dispatches these when its window is closed.
    // Closing the window ends the session without a dispose: the layout is kept as "Last session" then too.
    let lastSessionKept = false;
    const keepLastSession = async () => {
      if (lastSessionKept) return;
      lastSessionKept = true;
      await layouts.pushHistory(LAST_SESSION_LAYOUT);
    };
    const flushOnHide = () => void flushSavers();
    const onPageHide = () => {
      void flushSavers();
      void keepLastSession();
      // As closing the engine would: a stale index cache is written before the window goes.
      void vault.persistCache({ atOnce: true });
    };
    // A page kept in the back-forward cache comes back alive: its later close keeps the layout again.
    const onPageShow = (event: PageTransitionEvent) => {
      if (event.persisted) lastSessionKept = false;
    };
    const onHidden = () => {
      if (document.visibilityState === "hidden") flushOnHide();
    };
    if (typeof window !== "undefined") {
      window.addEventListener("pagehide", onPageHide);
      window.addEventListener("pageshow", onPageShow);
      document.addEventListener("visibilitychange", onHidden);
      disposers.push(() => {
        window.removeEventListener("pagehide", onPageHide);
        window.removeEventListener("pageshow", onPageShow);
        document.removeEventListener("visibilitychange", onHidden);
      });
    }

    const ctx: SessionContext = { platform: platform.info, vault, settings, commands, workspace, notices: options.notices, events };

    // The session's services, in the order they come alive.
    disposers.push(installWorkspaceMirror(workspace));
    disposers.push(bindAppearance(settings, (theme) => events.emit("theme-changed", { dark: theme === "dark" })));
    disposers.push(bindCustomCss(settings, vault));
    const holdsUnsaved = options.holdsUnsavedText ?? ((path: string) => holdsUnsavedText(vault, path));
    disposers.push(vault.events.on("file-renamed", ({ oldPath, path }) => workspace.update((state) => renamePathInLayout(state, oldPath, path))));
    disposers.push(
      vault.events.on("file-deleted", ({ path, external }) => {
        // An outside deletion leaves the tab of a note with unsaved edits: the editor keeps its text as a draft.
        if (external && holdsUnsaved(path)) return;
        workspace.update((state) => removePathFromLayout(state, path));
      }),
    );
    let lastActiveFile = activeFileOf(workspace.getState());
    disposers.push(
      workspace.subscribe((state) => {
        workspaceSaver.schedule();
        events.emit("layout-changed", undefined);
        const activeFile = activeFileOf(state);
        if (activeFile !== lastActiveFile) {
          lastActiveFile = activeFile;
          events.emit("active-file-changed", { path: activeFile });
        }
      }),
    );
    let lastSettings = settings.get();
    disposers.push(
      settings.subscribe((next) => {
        const previous = lastSettings;
        lastSettings = next;
        sendSettingsChanges(events, previous, next);
      }),
    );

    disposers.push(registerCoreCommands(ctx, createCommandHooks({ platform, getContext: () => ctx })));
    disposers.push(bindSearchFocus({ workspace, settings }));
    disposers.push(registerWorkspaceCommands({ workspace, layouts, commands, notices: options.notices }));
    disposers.push(registerDatabaseCommands(ctx));
    disposers.push(closeTemplateGallery);
    disposers.push(registerTaskCommands(ctx), registerHabitCommands(ctx));
    disposers.push(startVaultSync(ref, vault));
    // Not waited for: the reminders' first check reads their files and walks
    // every note's record, a few hundred milliseconds in a large vault that the
    // workspace need not wait for. It starts a moment after the workspace is
    // drawn, so that it does not hold the workspace's first frames. Closing
    // before then cancels the start; otherwise closing waits for the start,
    // then stops them.
    let remindersCancelled = false;
    let beginReminders: () => void = () => undefined;
    const remindersDue = new Promise<void>((begin) => (beginReminders = begin));
    const remindersTimer = setTimeout(beginReminders, REMINDERS_START_DELAY_MS);
    const reminders = remindersDue
      .then(
        async (): Promise<() => void | Promise<void>> =>
          remindersCancelled
            ? () => undefined
            : startReminders({ vault, fs, openFile: (path) => workspace.openFile(path), android: platform.info.kind === "android" }),
      )
      .catch((error: unknown) => {
        console.warn("[corvane] reminders unavailable", error);
        return () => undefined;
      });
    disposers.push(async () => {
      remindersCancelled = true;
      clearTimeout(remindersTimer);
      beginReminders();
      await (await reminders)();
    });

    // Step 10: a vault opened for the first time shows its welcome note.
    if (firstOpening) {
      const welcome = vault.allNotes().find((note) => stemName(note.path).toLowerCase().startsWith("welcome"));
      if (welcome) workspace.openFile(welcome.path);
    }

    events.emit("vault-opened", { name });
    const dailyNotes = settings.get().dailyNotes;
    if (dailyNotes.openOnStartup && dailyNotes.enabled) void commands.run(CORE_COMMAND_IDS.openDailyNote);

    let disposed = false;
    return {
      ref,
      platform,
      vault,
      settings,
      commands,
      workspace,
      layouts,
      ctx,
      async dispose() {
        if (disposed) return;
        disposed = true;
        await runAll([
          flushSavers,
          keepLastSession,
          () => runAll([...disposers].reverse()),
          () => {
            try {
              events.emit("vault-closed", { name });
            } finally {
              events.clear();
            }
          },
          clearAllLeafEditorState,
          () => options.flushDocuments?.(),
          () => vault.close(),
          release,
        ]);
      },
    };
  } catch (error) {
    await runAll([...disposers].reverse()).catch(() => undefined);
    events.clear();
    await vault.close().catch(() => undefined);
    await release();
    throw error;
  }
}
