import { useWorkspace } from "../session/workspaceMirror";
import { Ribbon } from "./Ribbon";
import { Sidebar } from "./Sidebar";
import { LayoutNodeView } from "./SplitView";
import { StatusBar } from "./StatusBar";
import { TitleBar } from "./TitleBar";
import "./workspace.css";

/** The main area: the tree of splits and tab groups. */
export function MainArea() {
  const main = useWorkspace((state) => state.main);
  return (
    <main className="sh-main" aria-label="Main area">
      <LayoutNodeView node={main} />
    </main>
  );
}

/** The desktop layout: the title bar over the ribbon, the sidebars and the centre with its status bar. */
export function DesktopShell() {
  return (
    <div className="sh-desktop">
      <TitleBar />
      <div className="sh-body">
        <Ribbon />
        <Sidebar side="left" />
        <div className="sh-center">
          <MainArea />
          <StatusBar />
        </div>
        <Sidebar side="right" />
      </div>
    </div>
  );
}
