import { CANVAS_GRID } from "../canvasController";
import type { CanvasActions } from "./canvasActions";
import type { CanvasPointerInput } from "./CanvasPointerInput";

const ZOOM_IN = 1.25;
const ZOOM_OUT = 0.8;
const NUDGE = 1;
const SHIFT_NUDGE_FACTOR = 10;
const PAN_FACTOR = 20;

const ARROWS: Readonly<Record<string, [number, number]>> = {
  ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
};

function fromField(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.matches("input, textarea, select") || target.isContentEditable);
}

/**
 * Handles a key pressed on the canvas; answers whether it did, so the caller marks it handled and the
 * window's own hotkeys skip it. Keys typed into fields are left alone.
 */
export function handleCanvasKey(event: KeyboardEvent, actions: CanvasActions, input: CanvasPointerInput | null, surface: HTMLElement | null): boolean {
  if (fromField(event.target)) return false;
  const c = actions.controller;
  const state = c.getState();
  const mod = event.ctrlKey || event.metaKey;
  if (event.shiftKey && !mod && !event.altKey && event.code === "Digit1") {
    c.fitToContent();
    return true;
  }
  if (event.shiftKey && !mod && !event.altKey && event.code === "Digit2") {
    c.fitToContent({ selectionOnly: true });
    return true;
  }
  if (event.key === " " && !mod) {
    if (!event.repeat) input?.setSpace(true);
    return true;
  }
  if (mod && !event.altKey) {
    const key = event.key.toLowerCase();
    if (key === "z") {
      if (event.shiftKey) c.redo();
      else c.undo();
      return true;
    }
    if (key === "y") {
      c.redo();
      return true;
    }
    if (key === "a") {
      c.selectAll();
      return true;
    }
    if (key === "d") {
      c.duplicateSelection();
      return true;
    }
    if (key === "0") {
      c.zoomToLevel(1);
      return true;
    }
    return false;
  }
  if (event.altKey) return false;
  switch (event.key) {
    case "Delete":
    case "Backspace":
      c.deleteSelection();
      surface?.focus({ preventScroll: true });
      return true;
    case "Escape":
      input?.cancel();
      if (state.connect !== null) c.cancelConnect();
      else c.clearSelection();
      return true;
    case "Enter":
    case "F2": {
      if (state.selectedNodes.size === 1 && state.selectedEdges.size === 0) {
        const node = c.doc.getNode([...state.selectedNodes][0]!);
        if (node !== undefined) actions.activate(node, { ctrl: event.ctrlKey, meta: event.metaKey });
        return true;
      }
      if (state.selectedEdges.size === 1 && state.selectedNodes.size === 0) {
        c.startEditEdge([...state.selectedEdges][0]!);
        return true;
      }
      return false;
    }
    case "+":
    case "=":
      c.zoomBy(ZOOM_IN);
      return true;
    case "-":
    case "_":
      c.zoomBy(ZOOM_OUT);
      return true;
    case "!":
      c.fitToContent();
      return true;
    case "@":
      c.fitToContent({ selectionOnly: true });
      return true;
    default:
      break;
  }
  const arrow = ARROWS[event.key];
  if (arrow === undefined) return false;
  const step = (state.snapToGrid ? CANVAS_GRID : NUDGE) * (event.shiftKey ? SHIFT_NUDGE_FACTOR : 1);
  if (state.selectedNodes.size > 0 && !state.readOnly) c.nudge(arrow[0] * step, arrow[1] * step);
  else c.panBy(-arrow[0] * step * PAN_FACTOR, -arrow[1] * step * PAN_FACTOR);
  return true;
}
