export {
  CANVAS_DEFAULT_SIZES, CANVAS_SIDES, emptyCanvas, isCanvasColor,
  type CanvasColor, type CanvasData, type CanvasEdge, type CanvasEnd, type CanvasNode, type CanvasNodeType, type CanvasSide,
} from "./canvasData";
export { createCanvasIdSource, newCanvasId, type CanvasIdSource, type RandomBytes } from "./canvasIds";
export { NOT_A_CANVAS_MESSAGE, normalizeCanvas, parseCanvas, type CanvasReadOptions, type CanvasReadResult } from "./canvasParse";
export { serializeCanvas } from "./canvasSerialize";
export { CANVAS_CLIPBOARD_MARKER, decodeCanvasClipboard, encodeCanvasClipboard } from "./canvasClipboard";
export {
  anchorOf, isDrawableRect, nodeRect, nodesInRect, pointInRect, rectContains, rectFromPoints, rectsIntersect, snapPoint, snapValue, unionRect,
  type Point, type Rect,
} from "./rectangles";
export {
  SIDE_DIRECTIONS, arrowHead, clippedCurvePath, curvePoints, distanceToEdge, distanceToSegment, edgeGeometry, edgeRoute, nearestSide, pickEdgeSides,
  type EdgeGeometry,
} from "./edgeCurves";
export { MIN_NODE_SIZE, resizeRect, resizeRectSnapped, snapMove, type ResizeHandle, type SnapGuide } from "./snapping";
export {
  CANVAS_HISTORY_LIMIT, COPY_OFFSET, CanvasDocument, GROUP_PADDING, NUDGE_KEY, TEXT_COALESCE_WINDOW_MS, resolveEnv, type CanvasHistoryStep,
  type AlignMode, type CanvasEnv, type CanvasInsertResult, type CanvasSelection, type CoalesceRequest,
} from "./canvasDocument";
export {
  CANVAS_SAVE_DELAY_MS, CanvasFileSync, flushAllCanvases, type CanvasFileSyncOptions, type CanvasSyncState, type CanvasVault,
} from "./canvasFileSync";
export { MAX_ZOOM, MIN_ZOOM, clampZoom, type CanvasViewport } from "./canvasViewport";
export {
  CANVAS_GRID, CanvasController, type CanvasControllerOptions, type CanvasControllerState, type CanvasSettings,
} from "./canvasController";
export { canvasViewDefinition } from "./canvasViewDefinition";
export { normalizeCanvasLink, displayHost } from "./view/linkCards";
export { cardRenderText, cardSummary, levelOfDetail, toggleTaskInText, CARD_TEXT_LIMIT } from "./view/cardText";
export { freeSpot } from "./view/freeSpot";
export { UPLOAD_LIMIT_BYTES, UPLOAD_STEP, uploadFiles, type UploadContext } from "./view/canvasUploads";
export { CanvasEdgeLayer, type EdgeMarks } from "./view/CanvasEdgeLayer";
export { CanvasOverlay } from "./view/CanvasOverlay";
export { CanvasPointerInput, LONG_PRESS_MS, LONG_PRESS_MENU_GUARD_MS, type CanvasMenuTarget, type CanvasPointerElements, type CanvasPointerHooks } from "./view/CanvasPointerInput";
