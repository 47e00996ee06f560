import { startUpdater } from "@corvane/core";
import { createRoot } from "react-dom/client";
import { UpdateToastHost } from "./UpdateToastHost";

/**
 * Mounts the update screens in a React root of their own at the end of the
 * body, so they show over the welcome screen as over a vault. Answers the
 * unmount; outside a document nothing happens.
 */
export function mountUpdateUi(): () => void {
  if (typeof document === "undefined") return () => undefined;
  const container = document.createElement("div");
  container.dataset.corvaneUpdates = "";
  document.body.append(container);
  const root = createRoot(container);
  root.render(<UpdateToastHost />);
  return () => {
    root.unmount();
    container.remove();
  };
}

/**
 * Starts the updater and then its screens; answers the dispose function of the
 * root component's effect. Disposed before the start resolved (React runs
 * effects twice in development), it stops the updater and mounts nothing.
 */
export function mountUpdater(): () => void {
  let disposed = false;
  let stop: (() => void) | null = null;
  let unmount: (() => void) | null = null;
  void startUpdater()
    .then((stopUpdater) => {
      if (disposed) {
        stopUpdater();
        return;
      }
      stop = stopUpdater;
      unmount = mountUpdateUi();
    })
    .catch(() => undefined);
  return () => {
    disposed = true;
    stop?.();
    unmount?.();
    stop = null;
    unmount = null;
  };
}
