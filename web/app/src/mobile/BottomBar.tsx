import { canNavigateLeaf, tabGroupsOf, uiStore } from "@corvane/core";
import { Icon, IconButton, PopupMenu, type MenuEntry } from "@corvane/ui";
import { useState } from "react";
import { createNoteHere } from "../palette/createNoteHere";
import { useSessionContext } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { openQuickSwitcher } from "../workspace/overlayActions";
import { showTabsLabel, tabBadgeText } from "./tabCountText";
import { usePressAndHold } from "./usePressAndHold";

const NEW_TAB_COMMAND = "workspace:new-tab";

/** The bar at the foot of the mobile shell: history, find or create, tabs and the menu. */
export function BottomBar({ leafId }: { leafId: string | null }) {
  const ctx = useSessionContext();
  const canBack = useWorkspace((state) => leafId !== null && canNavigateLeaf(state, leafId, -1));
  const canForward = useWorkspace((state) => leafId !== null && canNavigateLeaf(state, leafId, 1));
  const count = useWorkspace((state) => tabGroupsOf(state.main).reduce((sum, group) => sum + group.leaves.length, 0));
  const [createAt, setCreateAt] = useState<Element | null>(null);
  const press = usePressAndHold(
    () => openQuickSwitcher(ctx),
    (element) => setCreateAt(element),
  );
  const createItems: MenuEntry[] = [
    { id: "new-note", label: "New note", icon: "file-plus", onSelect: () => void createNoteHere(ctx) },
    { id: "find", label: "Find a note", icon: "search", onSelect: () => openQuickSwitcher(ctx) },
    { id: "new-tab", label: "New tab", icon: "plus", onSelect: () => void ctx.commands.run(NEW_TAB_COMMAND) },
  ];

  return (
    <nav className="mb-nav" aria-label="Navigation">
      <IconButton icon="back" variant="ghost" aria-label="Back" tooltip={false} disabled={!canBack} onClick={() => ctx.workspace.goBack()} />
      <IconButton icon="forward" variant="ghost" aria-label="Forward" tooltip={false} disabled={!canForward} onClick={() => ctx.workspace.goForward()} />
      <button type="button" className="mb-nav__create" aria-label="Find or create a note" aria-haspopup="menu" {...press}>
        <Icon name="plus" size={22} aria-hidden="true" />
      </button>
      <PopupMenu open={createAt !== null} anchor={createAt} placement="top" onClose={() => setCreateAt(null)} items={createItems} aria-label="Create" />
      <button type="button" className="mb-nav__tabs" aria-label={showTabsLabel(count)} onClick={() => uiStore.setTabSheet(true)}>
        <span className="mb-pill" aria-hidden="true">
          {tabBadgeText(count)}
        </span>
      </button>
      <IconButton icon="menu" variant="ghost" aria-label="Menu" tooltip={false} onClick={() => uiStore.setMobileMenu(true)} />
    </nav>
  );
}
