import { parseHotkey } from "../hotkeys/hotkey";
import { modalDialogs as pageDialogs, type ModalDialogs } from "../ui/modalDialogs";
import { uiStore as pageUiStore, type UiStore } from "../ui/uiStore";
import type { LayoutStore } from "../workspace/layoutStore";
import { closeOtherTabs, cycleTab, newTabInGroup, splitTab, togglePinLeaf } from "../workspace/tabOperations";
import type { WorkspaceStore } from "../workspace/workspaceStore";
import { EMPTY_VIEW_TYPE, activeFileOf, activeLeafOf, canNavigateLeaf, findLeaf } from "../workspace/workspaceState";
import type { CommandRegistry } from "./commandRegistry";

/** What the workspace commands act on. */
export interface WorkspaceCommandContext {
  workspace: WorkspaceStore;
  layouts: LayoutStore;
  commands: CommandRegistry;
  notices: { show(message: string, options?: { kind?: "info" | "success" | "warning" | "error" }): unknown };
  dialogs?: ModalDialogs;
  ui?: UiStore;
}

interface Entry {
  id: string;
  name: string;
  icon: string;
  section: string;
  hotkeys?: string[];
  available?: () => boolean;
  run: () => unknown;
}

/** Registers the session's tab, navigation, layout and window commands; answers the function that removes them. */
export function registerWorkspaceCommands(context: WorkspaceCommandContext): () => void {
  const { workspace, layouts, commands, notices } = context;
  const dialogs = context.dialogs ?? pageDialogs;
  const ui = context.ui ?? pageUiStore;
  const activeLeaf = () => activeLeafOf(workspace.getState());
  const hasActiveLeaf = () => activeLeaf() !== undefined;
  const withActive = (action: (leafId: string) => void) => () => {
    const leaf = activeLeaf();
    if (leaf) action(leaf.id);
  };

  async function saveLayout(): Promise<void> {
    const name = await dialogs.prompt({
      title: "Save workspace layout",
      label: "Name",
      placeholder: "Writing, Research...",
      confirmLabel: "Save",
      validate: (text) => (text.trim() === "" ? "Enter a name" : null),
    });
    if (name === null) return;
    await layouts.save(name);
    notices.show(`Saved layout "${name.trim()}".`, { kind: "success" });
  }

  async function loadLayout(): Promise<void> {
    const name = await dialogs.pick<string>({
      title: "Load workspace layout",
      placeholder: "Choose a layout",
      items: layouts.get().saved.map((saved) => ({ label: saved.name, value: saved.name, icon: "sidebar-left" })),
    });
    if (name !== null) await layouts.load(name);
  }

  const entries: Entry[] = [
    {
      id: "workspace:new-tab",
      name: "New tab",
      icon: "plus",
      section: "Tabs",
      hotkeys: ["Mod+T"],
      run: () => {
        const found = findLeaf(workspace.getState(), workspace.activeLeafId());
        if (found?.tabs) newTabInGroup(workspace, found.tabs);
        else workspace.openView({ type: EMPTY_VIEW_TYPE, state: {} }, { newTab: true });
      },
    },
    { id: "workspace:close-tab", name: "Close current tab", icon: "x", section: "Tabs", hotkeys: ["Mod+W"], available: hasActiveLeaf, run: withActive((id) => workspace.closeLeaf(id)) },
    { id: "workspace:close-others", name: "Close all other tabs", icon: "x", section: "Tabs", available: hasActiveLeaf, run: withActive((id) => closeOtherTabs(workspace, id)) },
    { id: "workspace:next-tab", name: "Go to next tab", icon: "chevron-right", section: "Tabs", hotkeys: ["Ctrl+Tab"], run: () => cycleTab(workspace, 1) },
    { id: "workspace:previous-tab", name: "Go to previous tab", icon: "chevron-left", section: "Tabs", hotkeys: ["Ctrl+Shift+Tab"], run: () => cycleTab(workspace, -1) },
    { id: "workspace:toggle-pin", name: "Pin or unpin current tab", icon: "pin", section: "Tabs", available: hasActiveLeaf, run: withActive((id) => togglePinLeaf(workspace, id)) },
    { id: "workspace:split-right", name: "Split right", icon: "split-right", section: "Tabs", available: hasActiveLeaf, run: withActive((id) => splitTab(workspace, id, "right")) },
    { id: "workspace:split-down", name: "Split down", icon: "split-down", section: "Tabs", available: hasActiveLeaf, run: withActive((id) => splitTab(workspace, id, "down")) },
    {
      id: "workspace:go-back",
      name: "Navigate back",
      icon: "back",
      section: "Navigation",
      hotkeys: ["Alt+ArrowLeft"],
      available: () => canNavigateLeaf(workspace.getState(), workspace.activeLeafId(), -1),
      run: () => workspace.goBack(),
    },
    {
      id: "workspace:go-forward",
      name: "Navigate forward",
      icon: "forward",
      section: "Navigation",
      hotkeys: ["Alt+ArrowRight"],
      available: () => canNavigateLeaf(workspace.getState(), workspace.activeLeafId(), 1),
      run: () => workspace.goForward(),
    },
    { id: "workspace:save-layout", name: "Save current workspace layout", icon: "sidebar-left", section: "Workspaces", run: saveLayout },
    {
      id: "workspace:load-layout",
      name: "Load a saved workspace layout",
      icon: "sidebar-left",
      section: "Workspaces",
      available: () => layouts.get().saved.length > 0,
      run: loadLayout,
    },
    { id: "app:toggle-ribbon", name: "Toggle ribbon", icon: "menu", section: "Layout", run: () => ui.setRibbon({ hidden: !ui.getState().ribbon.hidden }) },
    {
      id: "file-explorer:reveal-active-file",
      name: "Reveal active file in file explorer",
      icon: "folder-open",
      section: "Files",
      available: () => activeFileOf(workspace.getState()) !== null,
      run: () => {
        const file = activeFileOf(workspace.getState());
        if (file) workspace.revealInExplorer(file);
      },
    },
    { id: "file-explorer:collapse-all", name: "Collapse all folders in file explorer", icon: "chevron-up", section: "Files", run: () => ui.requestCollapseAll() },
    { id: "app:open-hotkeys", name: "Show keyboard shortcuts", icon: "keyboard", section: "App", run: () => ui.openSettings("hotkeys") },
  ];

  const removers = entries.map((entry) => {
    const base = { id: entry.id, name: entry.name, icon: entry.icon, section: entry.section, source: "core", hotkeys: (entry.hotkeys ?? []).map(parseHotkey) };
    const { available } = entry;
    if (!available) return commands.register({ ...base, callback: entry.run });
    return commands.register({
      ...base,
      checkCallback: (checking: boolean) => {
        if (!available()) return false;
        if (!checking) {
          // Started without waiting; a failure still reaches the registry's error report.
          Promise.resolve()
            .then(entry.run)
            .catch((error: unknown) => commands.reportFailure(entry.id, error));
        }
        return true;
      },
    });
  });
  return () => {
    for (const remove of removers.reverse()) remove();
  };
}
