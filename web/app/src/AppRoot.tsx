/** The root of the page; the workspace shell mounts here. */
export function AppRoot() {
  return (
    <div className="sh-root" data-testid="app-root">
      <p>Corvane</p>
    </div>
  );
}
