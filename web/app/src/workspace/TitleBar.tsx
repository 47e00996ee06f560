import { activeLeafOf, canNavigateLeaf, useVaultVersion } from "@corvane/core";
import { IconButton, LogoMark } from "@corvane/ui";
import { useSession } from "../session/SessionProvider";
import { useWorkspace } from "../session/workspaceMirror";
import { leafTitle } from "./leafTitle";
import { WindowControls } from "./WindowControls";

const LOGO_SIZE = 18;

/** The frameless window's title bar: navigation, the active view's title, the right sidebar toggle and the window buttons. */
export function TitleBar() {
  const session = useSession();
  const { ctx } = session;
  useVaultVersion(ctx);
  const leaf = useWorkspace(activeLeafOf);
  const canBack = useWorkspace((state) => canNavigateLeaf(state, state.activeLeafId, -1));
  const canForward = useWorkspace((state) => canNavigateLeaf(state, state.activeLeafId, 1));
  const rightCollapsed = useWorkspace((state) => state.right.collapsed);
  const title = leaf ? leafTitle(leaf, ctx) : "";
  const file = leaf?.view.state.file;
  const vaultName = session.ref.name;
  const controls = session.platform.window;

  return (
    <header className="sh-titlebar">
      <div className="sh-titlebar__left" data-drag-region="true">
        <LogoMark size={LOGO_SIZE} className="sh-titlebar__logo" data-drag-region="true" />
        <IconButton icon="back" size="sm" variant="ghost" aria-label="Navigate back" shortcut="Alt+ArrowLeft" disabled={!canBack} onClick={() => ctx.workspace.goBack()} />
        <IconButton
          icon="forward"
          size="sm"
          variant="ghost"
          aria-label="Navigate forward"
          shortcut="Alt+ArrowRight"
          disabled={!canForward}
          onClick={() => ctx.workspace.goForward()}
        />
      </div>
      <div className="sh-titlebar__center" data-drag-region="true" title={typeof file === "string" ? file : undefined}>
        <span className="sh-titlebar__title" data-drag-region="true" data-testid="title-text">
          {title ? `${title} - ${vaultName}` : vaultName}
        </span>
      </div>
      <div className="sh-titlebar__right">
        <IconButton
          icon="sidebar-right"
          size="sm"
          variant="ghost"
          aria-label={rightCollapsed ? "Expand right sidebar" : "Collapse right sidebar"}
          shortcut="Mod+Shift+\"
          pressed={!rightCollapsed}
          onClick={() => ctx.workspace.toggleSidebar("right")}
        />
        {controls ? <WindowControls controls={controls} /> : null}
      </div>
    </header>
  );
}
