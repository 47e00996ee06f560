import { DropdownMenu, IconButton, Popover, type MenuEntry } from "@corvane/ui";
import { useCallback, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import type { CanvasController, CanvasControllerState } from "../canvasController";
import type { Rect } from "../rectangles";
import { ALIGNMENTS, arrowItems, selectionColor } from "./canvasMenus";
import type { CanvasActions } from "./canvasActions";
import { cssColor, PRESET_COLORS } from "./colors";

const ZOOM_IN = 1.25;
const ZOOM_OUT = 0.8;
const FLOAT_GAP = 14;
const FLOAT_EDGE = 8;
const FLOAT_BOTTOM_CLEARANCE = 70;
const DEFAULT_CUSTOM_COLOR = "#f2a65a";

/** The zoom alone: a pan, which keeps it, re-renders nothing that reads it. */
function useZoom(controller: CanvasController): number {
  return useSyncExternalStore((listener) => controller.onViewport(listener), () => controller.viewport.zoom);
}

function saveStatus(state: CanvasControllerState): { text: string; tone: "muted" | "bad" | "ok" } {
  const sync = state.sync;
  if (state.readOnly) return { text: "Read-only", tone: "muted" };
  if (sync?.conflict) return { text: "Conflict", tone: "bad" };
  if (sync?.error) return { text: "Not saved", tone: "bad" };
  if (sync?.deleted) return { text: "File deleted", tone: "bad" };
  if (sync?.saving) return { text: "Saving...", tone: "muted" };
  if (sync?.dirty) return { text: "Unsaved", tone: "muted" };
  return { text: "Saved", tone: "ok" };
}

/** Every toolbar of the canvas. */
export function CanvasToolbars({ actions, state }: { actions: CanvasActions; state: CanvasControllerState }) {
  const c = actions.controller;
  const status = saveStatus(state);
  const readOnly = state.readOnly;
  const editingSomething = state.editingNode !== null || state.editingEdge !== null;
  const settings: MenuEntry[] = [
    { id: "readonly", label: "Read-only", checkType: "checkbox", checked: readOnly, onSelect: () => c.setReadOnly(!readOnly) },
    { id: "grid", label: "Show grid", checkType: "checkbox", checked: state.showGrid, onSelect: () => c.setShowGrid(!state.showGrid) },
    { id: "snap", label: "Snap to grid", checkType: "checkbox", checked: state.snapToGrid, onSelect: () => c.setSnapToGrid(!state.snapToGrid) },
    ...(state.selectedNodes.size > 0 && !readOnly ? [{ id: "align-grid", label: "Align selection to the grid", onSelect: () => c.snapSelectionToGrid() }] : []),
    { type: "separator" },
    { id: "fit", label: "Zoom to fit", onSelect: () => c.fitToContent() },
    { id: "reset", label: "Reset zoom to 100%", onSelect: () => c.zoomToLevel(1) },
  ];
  return (
    <>
      <div className="cv-toolbar cv-toolbar--history" role="toolbar" aria-label="History" data-cv-ui="">
        <IconButton icon="undo" size="sm" aria-label="Undo" shortcut="Mod+Z" disabled={!state.canUndo || readOnly} onClick={() => c.undo()} />
        <IconButton icon="redo" size="sm" aria-label="Redo" shortcut="Mod+Shift+Z" disabled={!state.canRedo || readOnly} onClick={() => c.redo()} />
        <span className="cv-status" data-tone={status.tone} aria-live="polite">{status.text}</span>
      </div>
      <div className="cv-toolbar cv-toolbar--view" role="toolbar" aria-label="Canvas view" data-cv-ui="">
        <IconButton icon="zoom-in" size="sm" aria-label="Zoom in" shortcut="+" onClick={() => c.zoomBy(ZOOM_IN)} />
        <ZoomLevel controller={c} />
        <IconButton icon="zoom-out" size="sm" aria-label="Zoom out" shortcut="-" onClick={() => c.zoomBy(ZOOM_OUT)} />
        <IconButton icon="fit" size="sm" aria-label="Zoom to fit" shortcut="Shift+1" onClick={() => c.fitToContent()} />
        <IconButton
          icon="cursor"
          size="sm"
          aria-label="Select by dragging"
          tooltip="Drag to select cards (touch)"
          pressed={state.selectMode}
          onClick={() => c.setSelectMode(!state.selectMode)}
        />
        <DropdownMenu items={settings} aria-label="Canvas settings" placement="bottom-end">
          <IconButton icon="settings" size="sm" aria-label="Canvas settings" />
        </DropdownMenu>
      </div>
      {readOnly ? null : (
        <div className="cv-toolbar cv-toolbar--add" role="toolbar" aria-label="Add to canvas" data-cv-ui="">
          <IconButton icon="text" aria-label="Add text card" onClick={() => actions.addTextAtCentre()} />
          <IconButton icon="file-plus" aria-label="Add note or file from the vault" onClick={() => actions.openFilePicker()} />
          <IconButton icon="upload" aria-label="Add a file from this device" onClick={() => actions.chooseUploads()} />
          <IconButton icon="link" aria-label="Add link card" onClick={() => actions.openLinkDialog()} />
          <IconButton
            icon="folder"
            aria-label={state.selectedNodes.size > 0 ? "Group selected cards" : "Add group"}
            onClick={() => c.addGroup(c.viewCenter())}
          />
        </div>
      )}
      {state.selectedNodes.size > 0 && !editingSomething ? <CardActions actions={actions} state={state} /> : null}
      {state.selectedEdges.size === 1 && state.selectedNodes.size === 0 && !editingSomething && !readOnly
        ? <ConnectionActions actions={actions} state={state} />
        : null}
    </>
  );
}

function ZoomLevel({ controller }: { controller: CanvasController }) {
  const zoom = useZoom(controller);
  return (
    <button type="button" className="cv-zoom-level" title="Reset zoom to 100%" aria-label="Reset zoom to 100%" onClick={() => controller.zoomToLevel(1)}>
      {`${Math.round(zoom * 100)}%`}
    </button>
  );
}

/** Where a floating toolbar of this size goes for its anchor: above it, or below when there is no room above. */
function floatingPosition(controller: CanvasController, anchor: Rect, size: { width: number; height: number }): { left: number; top: number } {
  const viewport = controller.viewport;
  const view = controller.viewSize;
  const screen = {
    x: anchor.x * viewport.zoom + viewport.x, y: anchor.y * viewport.zoom + viewport.y,
    width: anchor.width * viewport.zoom, height: anchor.height * viewport.zoom,
  };
  let left = screen.x + screen.width / 2 - size.width / 2;
  left = Math.max(FLOAT_EDGE, Math.min(left, view.width - size.width - FLOAT_EDGE));
  let top = screen.y - FLOAT_GAP - size.height;
  if (top < FLOAT_EDGE) {
    top = Math.min(screen.y + screen.height + FLOAT_GAP, view.height - FLOAT_BOTTOM_CLEARANCE - size.height);
    top = Math.max(top, FLOAT_EDGE);
  }
  return { left, top };
}

/**
 * Keeps a floating toolbar above (or below) its anchor's screen rectangle. It follows the viewport by
 * writing its own position, so a pan re-renders nothing and measures the toolbar only when it changes.
 */
function Floating({ controller, anchor, label, children }: { controller: CanvasController; anchor: Rect | null; label: string; children: React.ReactNode }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const anchorRef = useRef(anchor);
  anchorRef.current = anchor;
  const size = useRef({ width: 0, height: 0 });
  const place = useCallback(() => {
    const element = ref.current;
    const current = anchorRef.current;
    if (element === null || current === null) return;
    const { left, top } = floatingPosition(controller, current, size.current);
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
  }, [controller]);
  useLayoutEffect(() => {
    const element = ref.current;
    if (element === null) return;
    size.current = { width: element.offsetWidth, height: element.offsetHeight };
    place();
  });
  useLayoutEffect(() => controller.onViewport(place), [controller, place]);
  if (anchor === null) return null;
  return (
    <div ref={ref} className="cv-toolbar cv-toolbar--float" role="toolbar" aria-label={label} data-cv-ui="">
      {children}
    </div>
  );
}

function ColorPicker({ actions, state }: { actions: CanvasActions; state: CanvasControllerState }) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const current = selectionColor(state);
  const custom = typeof current === "string" && current.startsWith("#") ? current.slice(0, 7) : DEFAULT_CUSTOM_COLOR;
  const apply = (color: string | null) => actions.controller.setColor(color);
  return (
    <>
      <IconButton icon="palette" size="sm" aria-label="Color" onClick={(event) => setAnchor(anchor === null ? event.currentTarget : null)} />
      <Popover open={anchor !== null} anchor={anchor} onClose={() => setAnchor(null)} className="cv-colors" aria-label="Pick a color" role="dialog" data-cv-ui="">
        <button type="button" className="cv-swatch" data-color="none" aria-label="No color" aria-pressed={current === null} onClick={() => apply(null)} />
        {PRESET_COLORS.map((preset) => (
          <button
            key={preset.id}
            type="button"
            className="cv-swatch"
            style={{ background: cssColor(preset.id) }}
            aria-label={preset.name}
            title={preset.name}
            aria-pressed={current === preset.id}
            onClick={() => apply(preset.id)}
          />
        ))}
        <label className="cv-swatch cv-swatch--custom" title="Custom color">
          <input type="color" aria-label="Custom color" value={custom} onChange={(event) => apply(event.target.value)} />
        </label>
      </Popover>
    </>
  );
}

function CardActions({ actions, state }: { actions: CanvasActions; state: CanvasControllerState }) {
  const c = actions.controller;
  const readOnly = state.readOnly;
  const ids = [...state.selectedNodes];
  const only = ids.length === 1 ? c.doc.getNode(ids[0]!) : undefined;
  const arrange: MenuEntry[] = [
    ...ALIGNMENTS.map(({ mode, label }): MenuEntry => ({ id: `align-${mode}`, label, onSelect: () => c.align(mode) })),
    ...(ids.length >= 3 ? [
      { id: "distribute-h", label: "Distribute horizontally", onSelect: () => c.distribute("horizontal") },
      { id: "distribute-v", label: "Distribute vertically", onSelect: () => c.distribute("vertical") },
    ] : []),
    { type: "separator" },
    { id: "front", label: "Bring to front", onSelect: () => c.bringToFront() },
    { id: "back", label: "Send to back", onSelect: () => c.sendToBack() },
  ];
  return (
    <Floating controller={c} anchor={c.selectionBounds()} label="Card actions">
      {readOnly ? null : <ColorPicker actions={actions} state={state} />}
      {!readOnly && only !== undefined && (only.type === "text" || only.type === "group") ? (
        <IconButton icon="edit" size="sm" aria-label={only.type === "text" ? "Edit text" : "Edit label"} onClick={() => c.startEdit(only.id)} />
      ) : null}
      {only !== undefined && (only.type === "file" || only.type === "link") ? (
        <IconButton icon="external" size="sm" aria-label={only.type === "file" ? "Open" : "Open in browser"} onClick={() => actions.activate(only)} />
      ) : null}
      {readOnly ? null : (
        <>
          <IconButton icon="copy" size="sm" aria-label="Duplicate" shortcut="Mod+D" onClick={() => c.duplicateSelection()} />
          <IconButton icon="folder" size="sm" aria-label="Group selection" onClick={() => c.groupSelection()} />
          <DropdownMenu items={arrange} aria-label="Arrange">
            <IconButton icon="list" size="sm" aria-label="Arrange" />
          </DropdownMenu>
        </>
      )}
      <IconButton icon="zoom-in" size="sm" aria-label="Zoom to selection" onClick={() => c.fitToContent({ selectionOnly: true })} />
      {readOnly ? null : <IconButton icon="trash" size="sm" aria-label="Delete" shortcut="Delete" onClick={() => c.deleteSelection()} />}
    </Floating>
  );
}

function ConnectionActions({ actions, state }: { actions: CanvasActions; state: CanvasControllerState }) {
  const c = actions.controller;
  const edge = c.doc.getEdge([...state.selectedEdges][0]!);
  if (edge === undefined) return null;
  const anchor = c.doc.bounds([edge.fromNode, edge.toNode]);
  return (
    <Floating controller={c} anchor={anchor} label="Connection actions">
      <ColorPicker actions={actions} state={state} />
      <IconButton icon="edit" size="sm" aria-label={edge.label ? "Edit label" : "Add label"} onClick={() => c.startEditEdge(edge.id)} />
      <DropdownMenu items={arrowItems(actions, edge)} aria-label="Arrows">
        <IconButton icon="arrow-up" size="sm" aria-label="Arrows" />
      </DropdownMenu>
      <IconButton icon="refresh" size="sm" aria-label="Reverse direction" onClick={() => c.reverseEdge(edge.id)} />
      <IconButton icon="trash" size="sm" aria-label="Delete connection" shortcut="Delete" onClick={() => c.deleteSelection()} />
    </Floating>
  );
}
