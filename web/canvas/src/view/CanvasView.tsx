// The canvas view: one `.canvas` file in its tab, from opening to closing.
import "./canvasView.css";
import type { ViewProps } from "@corvane/core";
import { Button, EmptyState, Spinner } from "@corvane/ui";
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { CanvasController } from "../canvasController";
import { clampZoom } from "../canvasViewport";
import { CanvasStage } from "./CanvasStage";

/** The file of a canvas tab, or null. */
export function canvasFileOf(state: ViewProps["state"]): string | null {
  const file = Object.prototype.hasOwnProperty.call(state, "file") ? state.file : undefined;
  return typeof file === "string" && file !== "" ? file : null;
}

function storedViewport(state: ViewProps["state"]): { x: number; y: number; zoom: number } | null {
  const view = Object.prototype.hasOwnProperty.call(state, "view") ? state.view : undefined;
  if (typeof view !== "object" || view === null) return null;
  const { x, y, zoom } = view as Record<string, unknown>;
  if (typeof x !== "number" || typeof y !== "number" || typeof zoom !== "number") return null;
  if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(zoom) || zoom <= 0) return null;
  return { x, y, zoom: clampZoom(zoom) };
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** Closes a controller and tells the user where unsaved text went when it could not be saved in place. */
function closeController(controller: CanvasController, notify: ViewProps["app"]["notices"]): void {
  void controller.dispose().then((copy) => {
    if (copy !== null) notify.show(`Your unsaved canvas was saved as "${copy}".`, { kind: "warning" });
    else if (controller.closeError !== null) notify.show(`Could not save the canvas: ${controller.closeError}`, { kind: "error" });
  });
}

/** What a `canvas` tab shows. */
export default function CanvasViewComponent(props: ViewProps) {
  const { app, state, setState } = props;
  const file = canvasFileOf(state);
  const [controller, setController] = useState<CanvasController | null>(null);
  const setStateRef = useRef(setState);
  setStateRef.current = setState;
  const stateRef = useRef(state);
  stateRef.current = state;

  useEffect(() => {
    if (file === null) return;
    // The file sync follows renames, so a tab whose path changed to the controller's own keeps it.
    if (controller !== null && controller.path === file) return;
    const tab = stateRef.current;
    const made = new CanvasController({
      vault: app.vault,
      path: file,
      settings: { readOnly: tab.readOnly === true, showGrid: tab.grid !== false, snapToGrid: tab.snap === true },
      onSettings: (settings) => setStateRef.current({ readOnly: settings.readOnly, grid: settings.showGrid, snap: settings.snapToGrid }),
    });
    const view = storedViewport(tab);
    if (view !== null) made.restoreViewport(view);
    void made.init();
    setController(made);
    // Only a new path makes a new controller; closing is handled below.
  }, [file, app.vault]);

  const current = useRef<CanvasController | null>(null);
  useEffect(() => {
    const previous = current.current;
    current.current = controller;
    if (previous !== null && previous !== controller) closeController(previous, app.notices);
  }, [controller, app.notices]);
  useEffect(() => () => {
    if (current.current !== null) closeController(current.current, app.notices);
    current.current = null;
  }, [app.notices]);

  const readOnly = state.readOnly === true;
  useEffect(() => {
    if (controller !== null && controller.readOnly !== readOnly) controller.setReadOnly(readOnly);
  }, [controller, readOnly]);

  if (file === null) return <EmptyState className="cv-state" icon="canvas" title="No canvas" description="This tab does not point to a canvas file." />;
  if (controller === null) return <Opening />;
  return <CanvasPhases {...props} controller={controller} file={file} />;
}

function Opening() {
  return (
    <div className="cv-state">
      <Spinner size={24} label="Opening canvas" />
      <span>Opening canvas</span>
    </div>
  );
}

function CanvasPhases(props: ViewProps & { controller: CanvasController; file: string }) {
  const { controller, app } = props;
  const state = useSyncExternalStore((listener) => controller.subscribe(listener), () => controller.getState());
  const [busy, setBusy] = useState(false);
  if (state.phase === "loading") return <Opening />;
  if (state.phase === "missing") {
    return <EmptyState className="cv-state" icon="canvas" title="This canvas was not found" description={`"${controller.path}" is no longer in the vault. It may have been moved or deleted.`} />;
  }
  if (state.phase === "error") {
    return (
      <EmptyState
        className="cv-state"
        icon="warning"
        title="This canvas could not be opened"
        description={state.loadError ?? "Unknown error"}
        action={<Button onClick={() => void controller.reload()}>Try again</Button>}
      />
    );
  }
  if (state.phase === "invalid") {
    const startEmpty = async () => {
      setBusy(true);
      try {
        const copy = await controller.replaceInvalidWithEmpty();
        app.notices.show(copy === null ? "Started an empty canvas." : `Started an empty canvas. The old file is saved as "${copy}".`, { kind: "success" });
      } catch (error) {
        app.notices.show(`That did not work: ${messageOf(error)}`, { kind: "error" });
      } finally {
        setBusy(false);
      }
    };
    return (
      <EmptyState
        className="cv-state"
        icon="warning"
        title="This canvas could not be read"
        description={`${state.loadError ?? "Unknown error"}. The file has not been changed. You can look at it as text and repair it, or start a new canvas (the unreadable file is saved as a copy first).`}
        action={
          <div className="cv-state__actions">
            <Button disabled={busy} onClick={() => app.workspace.openView({ type: "markdown", state: { file: controller.path, mode: "source" } }, { newTab: true })}>Open as text</Button>
            <Button disabled={busy} onClick={() => void controller.reload()}>Try again</Button>
            <Button disabled={busy} variant="primary" onClick={() => void startEmpty()}>Start empty (keep a copy)</Button>
          </div>
        }
      />
    );
  }
  return <CanvasStage {...props} canvas={state} />;
}
