// A page that mounts one real side panel over a memory vault and a real
// session context (settings, commands, workspace, notices, events), so browser
// tests drive its rows, keys, drags and clipboard through Chromium.
import {
  DialogHost,
  createCommandRegistry,
  createSettingsStore,
  createWorkspaceStore,
  setPlatformAttributes,
  type AppEvents,
  type SessionContext,
  type ViewProps,
} from "@corvane/core";
import { Emitter, MemoryVaultFs, detectPlatform } from "@corvane/shared-types";
import { ToastHost, notices as toastNotices } from "@corvane/ui";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { useState, type ComponentType } from "react";
import { createRoot, type Root } from "react-dom/client";
import { FileExplorerView } from "../../../app/src/panels/explorer/FileExplorerView";
import { bindExplorerState } from "../../../app/src/panels/explorer/explorerState";
import { explorerStore } from "../../../app/src/panels/explorer/explorerStore";
import { SearchView } from "../../../app/src/panels/search/SearchView";
import { BookmarksView } from "../../../app/src/bookmarks/BookmarksView";
import { BacklinksView } from "../../../app/src/panels/backlinks/BacklinksView";
import { OutgoingLinksView } from "../../../app/src/panels/backlinks/OutgoingLinksView";
import { FileRecoveryView } from "../../../app/src/panels/fileRecovery/FileRecoveryView";
import { TrashView } from "../../../app/src/panels/trash/TrashView";

const PANELS: Record<string, ComponentType<ViewProps>> = {
  "file-explorer": FileExplorerView,
  search: SearchView,
  bookmarks: BookmarksView,
  backlinks: BacklinksView,
  "outgoing-links": OutgoingLinksView,
  "file-recovery": FileRecoveryView,
  trash: TrashView,
};

/** Sets the mounted panel's view state as another panel would. */
let setPanelState: (patch: Record<string, unknown>) => void = () => undefined;

function Harness({ Panel, session, initial }: { Panel: ComponentType<ViewProps>; session: SessionContext; initial: Record<string, unknown> }) {
  const [state, setState] = useState(initial);
  const patchState = (patch: Record<string, unknown>) =>
    setState((current) => {
      const next: Record<string, unknown> = { ...current };
      for (const [key, value] of Object.entries(patch)) {
        if (value === undefined) delete next[key];
        else next[key] = value;
      }
      window.panelState = next;
      return next;
    });
  setPanelState = patchState;
  return <Panel leafId="leaf" state={state} setState={patchState} app={session} active={false} inSidebar />;
}

/** A notice as the page recorded it. */
interface RecordedNotice {
  message: string;
  kind?: string;
  action?: string;
}

declare global {
  interface Window {
    /** Opens a fresh vault of these files (text, or "png:<n>" for n bytes of an image) and mounts the panel. */
    mountPanel(type: string, files: Record<string, string>, state?: Record<string, unknown>): Promise<void>;
    /** A vault of `notes` notes spread over `folders` folders. */
    generatedFiles(notes: number, folders: number): Record<string, string>;
    vault: VaultEngine;
    session: SessionContext;
    notices: RecordedNotice[];
    /** Runs the action of the nth notice. */
    runNoticeAction(index: number): void;
    openedFiles: { path: string; options?: unknown }[];
    readText(path: string): Promise<string>;
    exists(path: string): boolean;
    explorerState(): { expanded: string[]; renaming: string | null; filter: string };
    expandAll(paths: string[]): void;
    /** The panel's view state as it last set it. */
    panelState: Record<string, unknown>;
    setPanelState(patch: Record<string, unknown>): void;
    /** How many searches the engine ran. */
    searchCount: number;
  }
}

setPlatformAttributes({ platform: detectPlatform().kind, mobile: false });
const host = document.getElementById("panel")!;
const actions: (() => void)[] = [];
let root: Root | null = null;
let unbind: (() => Promise<void>) | null = null;
window.notices = [];
window.openedFiles = [];

function bytesOf(content: string): string | Uint8Array {
  const match = /^png:(\d+)$/.exec(content);
  return match ? new Uint8Array(Number(match[1])) : content;
}

window.generatedFiles = (notes, folders) => {
  const files: Record<string, string> = {};
  for (let index = 0; index < notes; index += 1) {
    const folder = `Folder ${String(index % folders).padStart(4, "0")}`;
    files[`${folder}/Note ${String(index).padStart(5, "0")}.md`] = `# Note ${index}\n\nSome words ${index % 7}.\n`;
  }
  return files;
};

window.mountPanel = async (type, files, state = {}) => {
  root?.unmount();
  await unbind?.();
  window.notices = [];
  window.openedFiles = [];
  actions.length = 0;
  const fs = new MemoryVaultFs(Object.entries(files).map(([path, content]) => [path, bytesOf(content)] as const));
  const vault = createVaultEngine({ fs, name: "Panels" });
  await vault.open();
  const settings = createSettingsStore({});
  const platform = detectPlatform();
  const workspace = createWorkspaceStore({ revealInExplorer: (path) => explorerStore.reveal(path) });
  const realOpen = workspace.openFile.bind(workspace);
  workspace.openFile = (path, options) => {
    window.openedFiles.push({ path, options });
    realOpen(path, options);
  };
  const session: SessionContext = {
    platform,
    vault,
    settings,
    commands: createCommandRegistry({ settings, platform }),
    workspace,
    notices: {
      show(message, options = {}) {
        window.notices.push({ message, kind: options.kind, action: options.action?.label });
        actions.push(options.action?.run ?? (() => undefined));
        return toastNotices.show(message, options);
      },
    },
    events: new Emitter<AppEvents>(),
  };
  const search = vault.search.bind(vault);
  window.searchCount = 0;
  vault.search = (query, options) => {
    window.searchCount += 1;
    return search(query, options);
  };
  window.vault = vault;
  window.panelState = state;
  window.session = session;
  unbind = bindExplorerState(fs);
  const Panel = PANELS[type]!;
  root = createRoot(host);
  root.render(
    <>
      <Harness Panel={Panel} session={session} initial={state} />
      <DialogHost />
      <ToastHost />
    </>,
  );
};

window.runNoticeAction = (index) => actions[index]?.();
window.readText = (path) => window.vault.fs.readText(path);
window.exists = (path) => window.vault.entryExists(path);
window.explorerState = () => {
  const state = explorerStore.getState();
  return { expanded: [...state.expanded], renaming: state.renaming, filter: state.filter };
};
window.expandAll = (paths) => explorerStore.expandPaths(paths);
window.setPanelState = (patch) => setPanelState(patch);
document.body.dataset.ready = "true";
