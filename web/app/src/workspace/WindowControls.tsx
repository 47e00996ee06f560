import type { WindowControls as WindowOperations } from "@corvane/core";
import { IconButton } from "@corvane/ui";
import { useWindowControls } from "../start/WelcomeWindowBar";

/** Minimize, Maximize or Restore (following the window), and Close. */
export function WindowControls({ controls }: { controls: WindowOperations }) {
  const maximized = useWindowControls(controls);
  return (
    <div className="sh-winctl" role="group" aria-label="Window controls">
      <IconButton icon="minus" aria-label="Minimize" tooltip={false} className="sh-winctl__btn" onClick={() => void controls.minimize()} />
      <IconButton
        icon={maximized ? "minimize" : "maximize"}
        aria-label={maximized ? "Restore" : "Maximize"}
        tooltip={false}
        className="sh-winctl__btn"
        onClick={() => void controls.toggleMaximize()}
      />
      <IconButton icon="x" aria-label="Close" tooltip={false} className="sh-winctl__btn sh-winctl__btn--close" onClick={() => void controls.close()} />
    </div>
  );
}
