import type { WindowControls } from "@corvane/core";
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
        <button type="button" className="sh-winctl__btn" aria-label="Minimize" data-icon-name="minus" onClick={() => void controls.minimize()}>
          <span aria-hidden="true">–</span>
        </button>
        <button
          type="button"
          className="sh-winctl__btn"
          aria-label={maximized ? "Restore" : "Maximize"}
          onClick={() => void controls.toggleMaximize()}
        >
          <span aria-hidden="true">{maximized ? "❐" : "□"}</span>
        </button>
        <button type="button" className="sh-winctl__btn sh-winctl__btn--close" aria-label="Close" onClick={() => void controls.close()}>
          <span aria-hidden="true">×</span>
        </button>
      </div>
    </div>
  );
}
