import {
  activateLeaf,
  closeLeafInLayout,
  leavesIn,
  moveTabBy,
  tabGroupsOf,
  togglePinLeaf,
  uiStore,
  viewRegistry,
  type Leaf,
  type SessionContext,
  type WorkspaceStore,
} from "@corvane/core";
import { Button, cx, Icon, IconButton, Modal, PopupMenu, useBackHandler, type MenuEntry } from "@corvane/ui";
import { useMemo, useState } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { leafTitle } from "../workspace/leafTitle";
import { openTabsText } from "./tabCountText";
import { usePressAndHold } from "./usePressAndHold";
import { useTabSnippets } from "./useTabSnippets";

const NEW_TAB_COMMAND = "workspace:new-tab";

/** The sheet lists every group's tabs as one list, so "Close others" closes the other unpinned tabs of every group. */
function closeOthersEverywhere(workspace: WorkspaceStore, leafId: string): void {
  workspace.update((state) => {
    let next = activateLeaf(state, leafId);
    for (const leaf of leavesIn(state, "main")) if (leaf.id !== leafId && !leaf.pinned) next = closeLeafInLayout(next, leaf.id);
    return next;
  });
}

/** Where a row's tab stands: in its own group (where moves act) and among all the sheet's tabs. */
interface RowPlace {
  readonly inGroup: number;
  readonly groupSize: number;
  readonly count: number;
}

/** The long-press menu of one row of the tab sheet. */
function rowMenu(ctx: SessionContext, leaf: Leaf, place: RowPlace): MenuEntry[] {
  const { workspace } = ctx;
  return [
    { id: "pin", label: leaf.pinned ? "Unpin" : "Pin", icon: "pin", onSelect: () => togglePinLeaf(workspace, leaf.id) },
    { id: "up", label: "Move up", icon: "arrow-up", disabled: place.inGroup === 0, onSelect: () => workspace.update((s) => moveTabBy(s, leaf.id, -1)) },
    {
      id: "down",
      label: "Move down",
      icon: "arrow-down",
      disabled: place.inGroup === place.groupSize - 1,
      onSelect: () => workspace.update((s) => moveTabBy(s, leaf.id, 1)),
    },
    { id: "others", label: "Close others", icon: "x-circle", disabled: place.count < 2, onSelect: () => closeOthersEverywhere(workspace, leaf.id) },
    { id: "close", label: "Close tab", icon: "x", danger: true, onSelect: () => workspace.closeLeaf(leaf.id) },
  ];
}

interface TabRowProps {
  leaf: Leaf;
  place: RowPlace;
  active: boolean;
  snippet: string | undefined;
}

function TabRow({ leaf, place, active, snippet }: TabRowProps) {
  const ctx = useSessionContext();
  const [menuAt, setMenuAt] = useState<Element | null>(null);
  const title = leafTitle(leaf, ctx);
  const icon = viewRegistry.get(leaf.view.type)?.icon ?? "file";
  const press = usePressAndHold(
    () => {
      ctx.workspace.update((state) => activateLeaf(state, leaf.id));
      uiStore.setTabSheet(false);
    },
    (element) => setMenuAt(element),
  );
  return (
    <li className={cx("mb-tabs__row", active && "is-active")} data-leaf-id={leaf.id}>
      <button type="button" className="mb-tabs__main" aria-current={active ? "page" : undefined} {...press}>
        <Icon name={icon} size={18} aria-hidden="true" />
        <span className="mb-tabs__text">
          <span className="mb-tabs__title">
            <span className="mb-tabs__name">{title}</span>
            {leaf.pinned ? (
              <span className="mb-tabs__pin" title="Pinned" aria-label="Pinned">
                <Icon name="pin" size={14} aria-hidden="true" />
              </span>
            ) : null}
          </span>
          {snippet ? <span className="mb-tabs__snippet">{snippet}</span> : null}
        </span>
      </button>
      <IconButton icon="x" size="sm" variant="ghost" aria-label={`Close ${title}`} tooltip={false} onClick={() => ctx.workspace.closeLeaf(leaf.id)} />
      <PopupMenu open={menuAt !== null} anchor={menuAt} onClose={() => setMenuAt(null)} items={rowMenu(ctx, leaf, place)} aria-label={`Options for ${title}`} />
    </li>
  );
}

/** The bottom sheet listing the main area's tabs. */
export function TabSheet({ open }: { open: boolean }) {
  const ctx = useSessionContext();
  const main = useWorkspace((state) => state.main);
  const activeLeafId = useWorkspace((state) => state.activeLeafId);
  const rows = useMemo(
    () =>
      tabGroupsOf(main).flatMap((group) => group.leaves.map((leaf, inGroup) => ({ leaf, inGroup, groupSize: group.leaves.length }))),
    [main],
  );
  const leaves = useMemo(() => rows.map((row) => row.leaf), [rows]);
  const snippets = useTabSnippets(ctx, leaves, open);
  const close = () => uiStore.setTabSheet(false);
  useBackHandler(open, close);
  return (
    <Modal open={open} onClose={close} title={openTabsText(leaves.length)} size="md" presentation="sheet" className="mb-sheet" data-testid="mobile-tab-sheet">
      <ul className="mb-tabs" aria-label="Open tabs">
        {rows.map(({ leaf, inGroup, groupSize }) => (
          <TabRow
            key={leaf.id}
            leaf={leaf}
            place={{ inGroup, groupSize, count: rows.length }}
            active={leaf.id === activeLeafId}
            snippet={snippets.get(leaf.id)}
          />
        ))}
      </ul>
      <p className="mb-sheet__hint">Press and hold a tab to pin, reorder or close others.</p>
      <Button
        icon="plus"
        variant="secondary"
        onClick={() => {
          close();
          void ctx.commands.run(NEW_TAB_COMMAND);
        }}
      >
        New tab
      </Button>
    </Modal>
  );
}
