import { useSession } from "./session/SessionProvider";

/** The shell of an open vault; the workspace is drawn inside it. */
export function AppShell() {
  const session = useSession();
  return (
    <div className="sh-app" data-testid="app-shell" data-vault-id={session.ref.id}>
      <main className="sh-main" aria-label={session.ref.name} />
    </div>
  );
}
