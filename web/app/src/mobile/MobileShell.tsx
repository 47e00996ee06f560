import { canNavigateLeaf, findLeaf, tabGroupsOf, uiStore, useLeafEditorState, type Leaf } from "@corvane/core";
import { IconButton, installBackStack } from "@corvane/ui";
import { useEffect, useRef } from "react";
import { useUiState } from "../palette/useUiState";
import { useSession, useSessionContext } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { LeafHost } from "../workspace/LeafHost";
import { leafTitle } from "../workspace/leafTitle";
import { SidebarFooter } from "../workspace/SidebarFooter";
import { SidebarPanels } from "../workspace/SidebarPanels";
import { BottomBar } from "./BottomBar";
import { drawerForEdgeSwipe, edgeBandAt, followSwipes } from "./edgeSwipe";
import { MenuSheet } from "./MenuSheet";
import { MobileDrawer } from "./MobileDrawer";
import { createRootBack } from "./rootBack";
import { TabSheet } from "./TabSheet";
import "../workspace/workspace.css";
import "./mobile.css";

const TOGGLE_READING_COMMAND = "markdown:toggle-reading-mode";

/** The leaf the pane shows: the active one, else the first of the main area. */
function useShownLeaf(): Leaf | null {
  return useWorkspace((state) => {
    const active = findLeaf(state, state.activeLeafId);
    if (active?.area === "main") return active.leaf;
    const group = tabGroupsOf(state.main)[0];
    return group ? (group.leaves[group.activeIndex] ?? group.leaves[0] ?? null) : null;
  });
}

function TopBar({ leaf }: { leaf: Leaf | null }) {
  const ctx = useSessionContext();
  const editor = useLeafEditorState(leaf?.id ?? null);
  const isMarkdown = leaf?.view.type === "markdown";
  const reading = (editor.mode ?? leaf?.view.state.mode) === "reading";
  return (
    <header className="mb-topbar">
      <IconButton icon="sidebar-left" variant="ghost" aria-label="Open files and search" tooltip={false} onClick={() => uiStore.setMobileDrawer("left")} />
      <h1 className="mb-topbar__title" data-testid="mobile-title">
        {leaf ? leafTitle(leaf, ctx) : ""}
      </h1>
      <div className="mb-topbar__actions" role="group" aria-label="Note actions">
        {isMarkdown ? (
          <IconButton
            icon={reading ? "edit" : "book"}
            variant="ghost"
            tooltip={false}
            aria-label={reading ? "Switch to editing" : "Switch to reading mode"}
            pressed={reading}
            onClick={() => void ctx.commands.run(TOGGLE_READING_COMMAND)}
          />
        ) : null}
        <IconButton icon="sidebar-right" variant="ghost" aria-label="Open backlinks and outline" tooltip={false} onClick={() => uiStore.setMobileDrawer("right")} />
      </div>
    </header>
  );
}

/** The single-pane layout of narrow windows and phones. */
export function MobileShell() {
  const session = useSession();
  const ctx = session.ctx;
  const leaf = useShownLeaf();
  const drawer = useUiState(uiStore, (state) => state.mobileDrawer);
  const tabSheetOpen = useUiState(uiStore, (state) => state.tabSheetOpen);
  const menuOpen = useUiState(uiStore, (state) => state.mobileMenuOpen);
  const left = useWorkspace((state) => state.left);
  const right = useWorkspace((state) => state.right);
  const pane = useRef<HTMLDivElement>(null);

  // The system back (and the browser's) first closes layers, then steps the tab back, then leaves.
  useEffect(() => {
    const onRootBack = createRootBack((text, durationMs) => ctx.notices.show(text, { kind: "info", durationMs, id: "mobile-exit" }));
    return installBackStack({
      goBack: () => {
        const state = ctx.workspace.getState();
        if (!canNavigateLeaf(state, state.activeLeafId, -1)) return false;
        ctx.workspace.goBack();
        return true;
      },
      onRootBack,
    });
  }, [ctx]);

  useEffect(() => {
    const element = pane.current;
    if (!element) return undefined;
    return followSwipes(
      element,
      (x) => edgeBandAt(x, window.innerWidth),
      (origin, dx, dy) => {
        const side = drawerForEdgeSwipe(edgeBandAt(origin.x, window.innerWidth), dx, dy);
        if (side && uiStore.getState().mobileDrawer === null) uiStore.setMobileDrawer(side);
      },
    );
  }, []);

  return (
    <div className="mb-app" data-testid="mobile-shell">
      <TopBar leaf={leaf} />
      <div ref={pane} className="mb-main" data-testid="mobile-pane">
        {leaf ? <LeafHost key={leaf.id} leaf={leaf} active inSidebar={false} /> : null}
      </div>
      <BottomBar leafId={leaf?.id ?? null} />
      <MobileDrawer side="left" open={drawer === "left"} label="Files, search, tags and bookmarks">
        <SidebarPanels side="left" bar={left} />
        <SidebarFooter />
      </MobileDrawer>
      <MobileDrawer side="right" open={drawer === "right"} label="Backlinks, outline and local graph">
        <SidebarPanels side="right" bar={right} />
      </MobileDrawer>
      <TabSheet open={tabSheetOpen} />
      <MenuSheet open={menuOpen} />
    </div>
  );
}
