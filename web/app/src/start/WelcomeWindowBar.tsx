import type { WindowControls } from "@corvane/core";
import { IconButton } from "@corvane/ui";
import { useEffect, useState } from "react";

/** The window's maximised state, read at once and then followed. */
export function useWindowControls(controls: WindowControls | null): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!controls) return undefined;
    let active = true;
    void controls.isMaximized().then((value) => {
      if (active) setMaximized(value);
    });
    const stop = controls.onMaximizeChange(setMaximized);
    return () => {
      active = false;
      stop();
    };
  }, [controls]);
  return maximized;
}

/** The start screens' title bar in the frameless window: a drag region with the window controls. */
export function WelcomeWindowBar({ controls }: { controls: WindowControls }) {
  const maximized = useWindowControls(controls);
  return (
    <div className="sh-titlebar sh-titlebar--start" data-drag-region="true">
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
    </div>
  );
}
