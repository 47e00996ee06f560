import {
  closeOtherTabs,
  closeTabsToRight,
  getAppPlatform,
  splitTab,
  togglePinLeaf,
  viewRegistry,
  type Leaf,
  type SessionContext,
  type TabGroup,
} from "@corvane/core";
import type { MenuEntry } from "@corvane/ui";
import { openIconPicker } from "./iconPicker/openIconPicker";

/** How long the "Path copied." notice stays. */
export const PATH_COPIED_NOTICE_MS = 1800;

/** Copies a vault path to the clipboard; must run inside the user's click (WebKit refuses it otherwise). */
export function copyPathWithNotice(ctx: Pick<SessionContext, "notices">, path: string): void {
  const failed = () => ctx.notices.show("Could not copy the path.", { kind: "error" });
  try {
    const writing = navigator.clipboard?.writeText(path);
    if (!writing) {
      failed();
      return;
    }
    writing.then(() => ctx.notices.show("Path copied.", { kind: "success", durationMs: PATH_COPIED_NOTICE_MS }), failed);
  } catch {
    failed();
  }
}

/** The entries of a tab's menu (its context menu and its options button). */
export function tabMenuItems(ctx: SessionContext, group: TabGroup): (leaf: Leaf) => MenuEntry[] {
  return (leaf) => {
    const { workspace, vault } = ctx;
    const index = group.leaves.findIndex((each) => each.id === leaf.id);
    const othersUnpinned = group.leaves.some((each) => each.id !== leaf.id && !each.pinned);
    const unpinnedAfter = group.leaves.slice(index + 1).some((each) => !each.pinned);
    const entries: MenuEntry[] = [
      { id: "close", label: "Close", icon: "x", shortcut: "Mod+W", onSelect: () => workspace.closeLeaf(leaf.id) },
      { id: "close-others", label: "Close others", disabled: !othersUnpinned, onSelect: () => closeOtherTabs(workspace, leaf.id) },
      { id: "close-right", label: "Close tabs to the right", disabled: !unpinnedAfter, onSelect: () => closeTabsToRight(workspace, leaf.id) },
      { type: "separator" },
      { id: "pin", label: leaf.pinned ? "Unpin" : "Pin", icon: "pin", onSelect: () => togglePinLeaf(workspace, leaf.id) },
      { type: "separator" },
      { id: "split-right", label: "Split right", icon: "split-right", onSelect: () => splitTab(workspace, leaf.id, "right") },
      { id: "split-down", label: "Split down", icon: "split-down", onSelect: () => splitTab(workspace, leaf.id, "down") },
    ];
    const file = leaf.view.state.file;
    if (typeof file === "string" && file !== "") {
      const canOpenExternally = getAppPlatform().openExternally !== null;
      entries.push(
        { type: "separator" },
        { id: "copy-path", label: "Copy path", icon: "copy", onSelect: () => copyPathWithNotice(ctx, file) },
        { id: "reveal", label: "Reveal in file explorer", icon: "folder-open", onSelect: () => workspace.revealInExplorer(file) },
        ...(vault.getNote(file) ? [{ id: "set-icon", label: "Set icon...", icon: "sparkle" as const, onSelect: () => openIconPicker(ctx, file) }] : []),
        {
          id: "open-default",
          label: canOpenExternally ? "Open in default app" : "Open in default app (not available in this build)",
          icon: "external",
          disabled: !canOpenExternally,
        },
      );
    }
    const definition = viewRegistry.get(leaf.view.type);
    const extra = definition?.menu?.(leaf.view.state, ctx) ?? [];
    if (extra.length > 0) {
      entries.push(
        { type: "separator" },
        ...extra.map((item) => ({
          id: `view-${item.id}`,
          label: item.label,
          ...(item.icon ? { icon: item.icon } : {}),
          ...(item.disabled ? { disabled: true } : {}),
          ...(item.danger ? { danger: true } : {}),
          onSelect: item.run,
        })),
      );
    }
    return entries;
  };
}
