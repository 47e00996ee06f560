import { activateLeaf, tabGroupsOf, uiStore, viewRegistry, type Leaf } from "@corvane/core";
import { Button, cx, Icon, IconButton, Modal, PopupMenu, useBackHandler } from "@corvane/ui";
import { useMemo, useState } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { leafTitle } from "../workspace/leafTitle";
import { openTabsText } from "./tabCountText";
import { tabSheetMenu, type RowPlace } from "./tabSheetMenu";
import { usePressAndHold } from "./usePressAndHold";
import { useTabSnippets } from "./useTabSnippets";

const NEW_TAB_COMMAND = "workspace:new-tab";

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
      <PopupMenu open={menuAt !== null} anchor={menuAt} onClose={() => setMenuAt(null)} items={tabSheetMenu(ctx.workspace, leaf, place)} aria-label={`Options for ${title}`} />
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
