import { activeLeafOf } from "@corvane/core";
import { Overlays } from "./palette";
import { useSession } from "./session/SessionProvider";
import { useWorkspace } from "./session/workspaceMirror";
import { LeafHost } from "./workspace/LeafHost";

/** The shell of an open vault; the workspace is drawn inside it. */
export function AppShell() {
  const session = useSession();
  const leaf = useWorkspace(activeLeafOf);
  return (
    <div className="sh-app" data-testid="app-shell" data-vault-id={session.ref.id}>
      <main className="sh-main" aria-label={session.ref.name}>
        {leaf ? <LeafHost leaf={leaf} active inSidebar={false} /> : null}
      </main>
      <Overlays />
    </div>
  );
}
