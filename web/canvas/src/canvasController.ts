import { fileCategory } from "@corvane/shared-types";
import type { CanvasEdge, CanvasSide } from "./canvasData";
import { CanvasDocument, NUDGE_KEY, TEXT_COALESCE_WINDOW_MS, type AlignMode, type CanvasEnv } from "./canvasDocument";
import { CanvasFileSync, type CanvasSyncState, type CanvasVault } from "./canvasFileSync";
import { clampZoom, type CanvasViewport } from "./canvasViewport";
import { isDrawableRect, type Point, type Rect } from "./rectangles";

/** Per-tab canvas settings. */
export interface CanvasSettings {
  readOnly: boolean;
  showGrid: boolean;
  snapToGrid: boolean;
}

/** The state a canvas view renders. */
export interface CanvasControllerState extends CanvasSettings {
  phase: "loading" | "ready" | "invalid" | "missing" | "error";
  doc: CanvasDocument;
  rev: number;
  selectedNodes: ReadonlySet<string>;
  selectedEdges: ReadonlySet<string>;
  editingNode: string | null;
  editingEdge: string | null;
  connect: { fromNode: string; fromSide: CanvasSide | undefined } | null;
  selectMode: boolean;
  coarse: boolean;
  warnings: string[];
  loadError: string | null;
  rawText: string | null;
  sync: CanvasSyncState | null;
  canUndo: boolean;
  canRedo: boolean;
}

/** Options of a `CanvasController`. */
export interface CanvasControllerOptions {
  vault: CanvasVault;
  path: string;
  settings?: Partial<CanvasSettings>;
  onSettings?: (settings: CanvasSettings) => void;
  debounceMs?: number;
  newId?: CanvasEnv["newId"];
  now?: CanvasEnv["now"];
}

/** Grid step of snapping, aligning to the grid and arrow-key moves. */
export const CANVAS_GRID = 20;
const TEXT_SIZE = { width: 250, height: 60 };
const LINK_SIZE = { width: 400, height: 180 };
const GROUP_SIZE = { width: 400, height: 300 };
const FILE_SIZES: Readonly<Record<string, { width: number; height: number }>> = {
  image: { width: 320, height: 240 },
  pdf: { width: 400, height: 520 },
  audio: { width: 360, height: 90 },
  video: { width: 420, height: 260 },
  note: { width: 400, height: 400 },
};
const OTHER_FILE_SIZE = { width: 260, height: 80 };
const SELECTION_GROUP_PADDING = 32;
const FIT_PADDING = 72;
const FIT_MAX_ZOOM = 1.25;
const OPENING_FIT_MAX_ZOOM = 1;
const REVEAL_MARGIN = 24;
const MAX_GROWN_HEIGHT = 800;
const PASTE_WIDTH = 300;
const PASTE_MAX_HEIGHT = 400;
const PASTE_BASE_HEIGHT = 40;
const PASTE_LINE_HEIGHT = 24;
// Schemes are case-insensitive: "HTTPS://" pastes as a link as well.
const LINK_PATTERN = /^https:\/\/\S+$/i;

const OPPOSITE: Readonly<Record<CanvasSide, CanvasSide>> = { top: "bottom", bottom: "top", left: "right", right: "left" };

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** Owns one open canvas: document, selection, modes, settings, load state, file sync and viewport. */
export class CanvasController {
  private readonly vault: CanvasVault;
  private readonly initialPath: string;
  private readonly onSettings?: (settings: CanvasSettings) => void;
  private readonly debounceMs?: number;
  private readonly env: Partial<CanvasEnv>;
  private state: CanvasControllerState;
  private readonly listeners = new Set<(state: CanvasControllerState) => void>();
  private readonly viewportListeners = new Set<(viewport: CanvasViewport) => void>();
  private fileSync: CanvasFileSync;
  private syncOff: () => void = () => {};
  private currentViewport: CanvasViewport = { x: 0, y: 0, zoom: 1 };
  private size = { width: 0, height: 0 };
  private pendingFit = true;
  private disposed = false;
  private closeFailure: string | null = null;

  constructor(options: CanvasControllerOptions) {
    this.vault = options.vault;
    this.initialPath = options.path;
    this.onSettings = options.onSettings;
    this.debounceMs = options.debounceMs;
    this.env = { ...(options.newId ? { newId: options.newId } : {}), ...(options.now ? { now: options.now } : {}) };
    this.state = {
      phase: "loading", doc: CanvasDocument.empty(this.env), rev: 0,
      selectedNodes: new Set(), selectedEdges: new Set(), editingNode: null, editingEdge: null, connect: null,
      selectMode: false, coarse: false,
      readOnly: options.settings?.readOnly ?? false,
      showGrid: options.settings?.showGrid ?? true,
      snapToGrid: options.settings?.snapToGrid ?? false,
      warnings: [], loadError: null, rawText: null, sync: null, canUndo: false, canRedo: false,
    };
    this.fileSync = this.makeSync(options.path);
  }

  private makeSync(path: string): CanvasFileSync {
    const sync = new CanvasFileSync({
      vault: this.vault, path, serialize: () => this.serialize(),
      onExternalText: (text) => this.applyText(text, false),
      ...(this.debounceMs === undefined ? {} : { debounceMs: this.debounceMs }),
    });
    this.syncOff = sync.subscribe((syncState) => this.update({ sync: syncState }));
    return sync;
  }

  // ---- store -------------------------------------------------------------------

  /** The current state. */
  getState(): CanvasControllerState {
    return this.state;
  }

  /** Adds a state listener; answers the function that removes it. */
  subscribe(listener: (state: CanvasControllerState) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** The file's current path. */
  get path(): string {
    return this.fileSync.filePath;
  }

  /** The current document. */
  get doc(): CanvasDocument {
    return this.state.doc;
  }

  /** Whether editing is refused. */
  get readOnly(): boolean {
    return this.state.readOnly;
  }

  /** The text to write for the current document. */
  serialize(): string {
    return this.state.doc.serialize();
  }

  private update(patch: Partial<CanvasControllerState>): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener(this.state);
  }

  // ---- life cycle -------------------------------------------------------------

  /** Opens the file. */
  async init(): Promise<void> {
    let text: string;
    try {
      text = await this.fileSync.load();
    } catch (error) {
      const missing = this.fileSync.getState().phase === "missing";
      this.update({ phase: missing ? "missing" : "error", loadError: messageOf(error) });
      return;
    }
    this.applyText(text, true);
  }

  private applyText(text: string, firstLoad: boolean): void {
    const read = CanvasDocument.fromJSON(text, this.env);
    if (read.fatal !== undefined) {
      this.update({ phase: "invalid", loadError: read.fatal, rawText: text, ...(firstLoad ? { warnings: [] } : {}) });
      return;
    }
    const doc = read.doc;
    this.update({
      phase: "ready", doc, rev: this.state.rev + 1, warnings: read.warnings, loadError: null, rawText: null,
      selectedNodes: new Set([...this.state.selectedNodes].filter((id) => doc.getNode(id) !== undefined)),
      selectedEdges: new Set([...this.state.selectedEdges].filter((id) => doc.getEdge(id) !== undefined)),
      editingNode: null, editingEdge: null, connect: null, canUndo: doc.canUndo, canRedo: doc.canRedo,
    });
    if (firstLoad) this.tryInitialFit();
  }

  /** Drops the file sync without saving and opens the file again. */
  async reload(): Promise<void> {
    this.syncOff();
    void this.fileSync.dispose();
    this.fileSync = this.makeSync(this.path);
    this.update({ phase: "loading", loadError: null, rawText: null });
    await this.init();
  }

  /** Keeps the unreadable text as a conflict copy and starts an empty canvas that will replace the file. */
  async replaceInvalidWithEmpty(): Promise<string | null> {
    const raw = this.state.rawText;
    if (raw === null) return null;
    const copy = await this.vault.saveConflictCopy(this.path, raw);
    const doc = CanvasDocument.empty(this.env);
    this.update({
      phase: "ready", doc, rev: this.state.rev + 1, warnings: [], loadError: null, rawText: null,
      selectedNodes: new Set(), selectedEdges: new Set(), canUndo: false, canRedo: false,
    });
    this.fileSync.touch();
    return copy;
  }

  /** Saves now. */
  flush(): Promise<void> {
    return this.fileSync.flush();
  }

  /** Clears the save error and saves again. */
  retrySave(): Promise<void> {
    return this.fileSync.retry();
  }

  /** Keeps the disk version; answers the copy of the canvas text. */
  resolveConflictWithDisk(): Promise<string | null> {
    return this.fileSync.resolveWithDisk();
  }

  /** Keeps the canvas; answers the copy of the disk text. */
  resolveConflictWithMine(): Promise<string | null> {
    return this.fileSync.resolveWithMine();
  }

  /** Writes the canvas again after its file was deleted. */
  recreateFile(): Promise<void> {
    return this.fileSync.recreate();
  }

  /** Flushes, then closes; answers the path of a conflict copy kept of text that could not be saved. */
  async dispose(): Promise<string | null> {
    try {
      await this.fileSync.flush();
    } catch {
      // Closing goes on; the sync keeps what could not be saved as a copy.
    }
    this.syncOff();
    const copy = await this.fileSync.dispose();
    const left = this.fileSync.getState();
    this.closeFailure = copy === null && left.dirty ? left.error : null;
    this.disposed = true;
    this.listeners.clear();
    this.viewportListeners.clear();
    return copy;
  }

  /** After `dispose`: why unsaved text could be neither saved nor kept as a copy, or null. */
  get closeError(): string | null {
    return this.closeFailure;
  }

  // ---- editing ----------------------------------------------------------------

  /** Makes `doc` current with an optional new selection; answers whether the document changed. */
  commit(doc: CanvasDocument, selection?: { nodes?: Iterable<string>; edges?: Iterable<string> }): boolean {
    if (this.state.readOnly || this.state.phase !== "ready") return false;
    if (doc === this.state.doc && selection === undefined) return false;
    const nodes = new Set([...(selection?.nodes ?? this.state.selectedNodes)].filter((id) => doc.getNode(id) !== undefined));
    const edges = new Set([...(selection?.edges ?? this.state.selectedEdges)].filter((id) => doc.getEdge(id) !== undefined));
    const changed = doc !== this.state.doc;
    const { editingNode, editingEdge, connect } = this.state;
    this.update({
      doc, rev: changed ? this.state.rev + 1 : this.state.rev, selectedNodes: nodes, selectedEdges: edges,
      editingNode: editingNode !== null && doc.getNode(editingNode) !== undefined ? editingNode : null,
      editingEdge: editingEdge !== null && doc.getEdge(editingEdge) !== undefined ? editingEdge : null,
      connect: connect !== null && doc.getNode(connect.fromNode) !== undefined ? connect : null,
      canUndo: doc.canUndo, canRedo: doc.canRedo,
    });
    if (changed) this.fileSync.touch();
    return changed;
  }

  private get editable(): boolean {
    return !this.state.readOnly && this.state.phase === "ready";
  }

  /** One step back. */
  undo(): void {
    if (this.state.doc.canUndo) this.commit(this.state.doc.undo());
  }

  /** One step forward. */
  redo(): void {
    if (this.state.doc.canRedo) this.commit(this.state.doc.redo());
  }

  /** A text card centred on `point`. */
  addText(point: Point, options: { width?: number; height?: number; text?: string; color?: string; edit?: boolean } = {}): string | null {
    if (!this.editable) return null;
    const width = options.width ?? TEXT_SIZE.width;
    const height = options.height ?? TEXT_SIZE.height;
    const { doc, node } = this.state.doc.addTextNode({
      x: point.x - width / 2, y: point.y - height / 2, width, height, text: options.text ?? "", color: options.color,
    });
    this.commit(doc, { nodes: [node.id], edges: [] });
    if (options.edit === true) this.startEdit(node.id);
    return node.id;
  }

  /** A file card centred on `point`, sized by the file's kind. */
  addFile(path: string, point: Point, subpath?: string): string | null {
    if (!this.editable) return null;
    const size = FILE_SIZES[fileCategory(path)] ?? OTHER_FILE_SIZE;
    const { doc, node } = this.state.doc.addFileNode({
      file: path, subpath, x: point.x - size.width / 2, y: point.y - size.height / 2, ...size,
    });
    if (node === null) return null;
    this.commit(doc, { nodes: [node.id], edges: [] });
    return node.id;
  }

  /** A link card centred on `point`. */
  addLink(url: string, point: Point): string | null {
    if (!this.editable) return null;
    const { doc, node } = this.state.doc.addLinkNode({
      url, x: point.x - LINK_SIZE.width / 2, y: point.y - LINK_SIZE.height / 2, ...LINK_SIZE,
    });
    if (node === null) return null;
    this.commit(doc, { nodes: [node.id], edges: [] });
    return node.id;
  }

  /** A group around the selection, or an empty group centred on `point`. */
  addGroup(point: Point): string | null {
    if (!this.editable) return null;
    if (this.state.selectedNodes.size > 0) return this.groupSelection();
    const { doc, node } = this.state.doc.addGroup({
      x: point.x - GROUP_SIZE.width / 2, y: point.y - GROUP_SIZE.height / 2, ...GROUP_SIZE,
    });
    this.commit(doc, { nodes: [node.id], edges: [] });
    return node.id;
  }

  /** A group around the selected nodes. */
  groupSelection(): string | null {
    if (!this.editable) return null;
    const { doc, node } = this.state.doc.groupNodes([...this.state.selectedNodes], { padding: SELECTION_GROUP_PADDING });
    if (node === null) return null;
    this.commit(doc, { nodes: [node.id], edges: [] });
    return node.id;
  }

  /** Connects two nodes and selects the new edge. */
  addEdge(from: string, to: string, fromSide?: CanvasSide, toSide?: CanvasSide): CanvasEdge | null {
    if (!this.editable) return null;
    const { doc, edge } = this.state.doc.addEdge({ fromNode: from, toNode: to, fromSide, toSide });
    if (edge === null) return null;
    this.commit(doc, { nodes: [], edges: [edge.id] });
    return edge;
  }

  /** A text card at `point` connected from `side` of `fromNode`; two undo steps. */
  addConnectedText(fromNode: string, side: CanvasSide, point: Point): string | null {
    if (!this.editable || this.state.doc.getNode(fromNode) === undefined) return null;
    const id = this.addText(point);
    if (id === null) return null;
    const { doc } = this.state.doc.addEdge({ fromNode, toNode: id, fromSide: side, toSide: OPPOSITE[side] });
    this.commit(doc, { nodes: [id], edges: [] });
    this.startEdit(id);
    return id;
  }

  /** Changes a text card's text. */
  setText(id: string, text: string): void {
    this.commit(this.state.doc.setText(id, text));
  }

  /** Changes a group's label. */
  setGroupLabel(id: string, label: string): void {
    this.commit(this.state.doc.setGroupLabel(id, label));
  }

  /** Grows a card to fit its text, up to a limit. */
  growToHeight(id: string, height: number): void {
    const node = this.state.doc.getNode(id);
    if (node === undefined || !(height > node.height)) return;
    // The growth follows from the text just written, so right after typing it joins that undo step.
    const coalesce = { key: `text:${id}`, windowMs: TEXT_COALESCE_WINDOW_MS };
    this.commit(this.state.doc.resizeNode(id, { ...node, height: Math.round(Math.min(height, MAX_GROWN_HEIGHT)) }, { minWidth: 1, minHeight: 1, coalesce }));
  }

  /** Colours the selection; no colour removes it. */
  setColor(color: string | null): void {
    this.commit(this.state.doc.setColor({ nodeIds: [...this.state.selectedNodes], edgeIds: [...this.state.selectedEdges] }, color));
  }

  /** Changes an edge. */
  updateEdge(id: string, patch: Parameters<CanvasDocument["updateEdge"]>[1]): void {
    this.commit(this.state.doc.updateEdge(id, patch));
  }

  /** Sets an edge's label. */
  setEdgeLabel(id: string, label: string): void {
    this.commit(this.state.doc.setEdgeLabel(id, label));
  }

  /** Swaps an edge's ends. */
  reverseEdge(id: string): void {
    this.commit(this.state.doc.reverseEdge(id));
  }

  /** Deletes the selection. */
  deleteSelection(): void {
    this.commit(this.state.doc.deleteSelection({ nodeIds: [...this.state.selectedNodes], edgeIds: [...this.state.selectedEdges] }), { nodes: [], edges: [] });
  }

  /** Duplicates the selection and selects the copies. */
  duplicateSelection(): void {
    if (!this.editable) return;
    const result = this.state.doc.duplicateSelection({ nodeIds: [...this.state.selectedNodes] });
    this.commit(result.doc, { nodes: result.nodeIds, edges: result.edgeIds });
  }

  /** Brings the selected nodes to the front. */
  bringToFront(): void {
    this.commit(this.state.doc.bringToFront([...this.state.selectedNodes]));
  }

  /** Sends the selected nodes to the back. */
  sendToBack(): void {
    this.commit(this.state.doc.sendToBack([...this.state.selectedNodes]));
  }

  /** Aligns the selected nodes. */
  align(mode: AlignMode): void {
    this.commit(this.state.doc.alignNodes([...this.state.selectedNodes], mode));
  }

  /** Distributes the selected nodes. */
  distribute(direction: "horizontal" | "vertical"): void {
    this.commit(this.state.doc.distributeNodes([...this.state.selectedNodes], direction));
  }

  /** Moves the selected nodes; a run of nudges is one undo step. */
  nudge(dx: number, dy: number): void {
    this.commit(this.state.doc.moveNodes([...this.state.selectedNodes], dx, dy, { coalesce: NUDGE_KEY }));
  }

  /** Puts the selected nodes on the grid. */
  snapSelectionToGrid(): void {
    this.commit(this.state.doc.snapToGrid(CANVAS_GRID, [...this.state.selectedNodes]));
  }

  /** Clipboard text of the selection, or null when nothing is selected. */
  copyText(): string | null {
    if (this.state.selectedNodes.size === 0) return null;
    return this.state.doc.toClipboard({ nodeIds: [...this.state.selectedNodes] });
  }

  /** Copies and deletes the selection. */
  cut(): string | null {
    const text = this.copyText();
    if (text !== null) this.deleteSelection();
    return text;
  }

  /** Pastes canvas content, a link or plain text at `point`; answers the number of cards added. */
  paste(text: string, point: Point): number {
    if (!this.editable) return 0;
    const pasted = this.state.doc.fromClipboard(text, { at: point });
    if (pasted.nodeIds.length > 0) {
      this.commit(pasted.doc, { nodes: pasted.nodeIds, edges: pasted.edgeIds });
      return pasted.nodeIds.length;
    }
    const trimmed = text.trim();
    if (trimmed === "") return 0;
    if (LINK_PATTERN.test(trimmed)) return this.addLink(trimmed, point) === null ? 0 : 1;
    const lines = trimmed.split("\n").length;
    const height = Math.min(PASTE_MAX_HEIGHT, PASTE_BASE_HEIGHT + PASTE_LINE_HEIGHT * lines);
    return this.addText(point, { width: PASTE_WIDTH, height, text: trimmed }) === null ? 0 : 1;
  }

  // ---- selection and modes ----------------------------------------------------

  /** Replaces the selection with the existing given identifiers. */
  select(nodeIds: Iterable<string>, edgeIds: Iterable<string> = []): void {
    const doc = this.state.doc;
    const nodes = new Set([...nodeIds].filter((id) => doc.getNode(id) !== undefined));
    const edges = new Set([...edgeIds].filter((id) => doc.getEdge(id) !== undefined));
    const same = (a: ReadonlySet<string>, b: ReadonlySet<string>): boolean => a.size === b.size && [...a].every((id) => b.has(id));
    if (same(nodes, this.state.selectedNodes) && same(edges, this.state.selectedEdges)) return;
    this.update({ selectedNodes: nodes, selectedEdges: edges, editingNode: null, editingEdge: null });
  }

  /** Adds or removes one node from the selection. */
  toggleNode(id: string): void {
    const nodes = new Set(this.state.selectedNodes);
    if (nodes.has(id)) nodes.delete(id);
    else nodes.add(id);
    this.select(nodes, this.state.selectedEdges);
  }

  /** Selects nothing. */
  clearSelection(): void {
    this.select([], []);
  }

  /** Selects every node. */
  selectAll(): void {
    this.select(this.state.doc.nodes.map((node) => node.id), []);
  }

  /** Edits a text card's text or a group's label. */
  startEdit(id: string): void {
    const node = this.state.doc.getNode(id);
    if (!this.editable || node === undefined || (node.type !== "text" && node.type !== "group")) return;
    this.update({ editingNode: id, editingEdge: null, selectedNodes: new Set([id]), selectedEdges: new Set() });
  }

  /** Edits an edge's label. */
  startEditEdge(id: string): void {
    if (!this.editable || this.state.doc.getEdge(id) === undefined) return;
    this.update({ editingEdge: id, editingNode: null, selectedNodes: new Set(), selectedEdges: new Set([id]) });
  }

  /** Ends editing. */
  stopEdit(): void {
    if (this.state.editingNode !== null || this.state.editingEdge !== null) this.update({ editingNode: null, editingEdge: null });
  }

  /** Starts tap-to-connect from a node's side. */
  beginConnect(nodeId: string, side?: CanvasSide): void {
    if (this.state.readOnly || this.state.doc.getNode(nodeId) === undefined) return;
    this.update({ connect: { fromNode: nodeId, fromSide: side } });
  }

  /** Ends tap-to-connect without an edge. */
  cancelConnect(): void {
    if (this.state.connect !== null) this.update({ connect: null });
  }

  /** Ends tap-to-connect with an edge to `nodeId`. */
  completeConnect(nodeId: string, side?: CanvasSide): CanvasEdge | null {
    const connect = this.state.connect;
    if (connect === null) return null;
    this.update({ connect: null });
    return this.addEdge(connect.fromNode, nodeId, connect.fromSide, side);
  }

  /** Touch option: dragging on empty space selects. */
  setSelectMode(on: boolean): void {
    if (this.state.selectMode !== on) this.update({ selectMode: on });
  }

  /** Records whether the last pointer was not a mouse. */
  setCoarse(on: boolean): void {
    if (this.state.coarse !== on) this.update({ coarse: on });
  }

  private changeSettings(patch: Partial<CanvasSettings>): void {
    this.update(patch);
    const { readOnly, showGrid, snapToGrid } = this.state;
    this.onSettings?.({ readOnly, showGrid, snapToGrid });
  }

  /** Turns read-only on or off; ends editing and connecting. */
  setReadOnly(on: boolean): void {
    this.changeSettings({ readOnly: on, editingNode: null, editingEdge: null, connect: null } as Partial<CanvasControllerState>);
  }

  /** Shows or hides the grid. */
  setShowGrid(on: boolean): void {
    this.changeSettings({ showGrid: on });
  }

  /** Turns snapping to the grid on or off. */
  setSnapToGrid(on: boolean): void {
    this.changeSettings({ snapToGrid: on });
  }

  // ---- viewport ---------------------------------------------------------------

  /** The current viewport. */
  get viewport(): CanvasViewport {
    return this.currentViewport;
  }

  /** The drawing surface's size in screen pixels. */
  get viewSize(): { width: number; height: number } {
    return this.size;
  }

  /** Adds a viewport listener; answers the function that removes it. */
  onViewport(listener: (viewport: CanvasViewport) => void): () => void {
    this.viewportListeners.add(listener);
    return () => {
      this.viewportListeners.delete(listener);
    };
  }

  /** Moves the view. */
  setViewport(v: CanvasViewport): void {
    const next = { x: v.x, y: v.y, zoom: clampZoom(v.zoom) };
    const current = this.currentViewport;
    if (next.x === current.x && next.y === current.y && next.zoom === current.zoom) return;
    this.currentViewport = next;
    this.pendingFit = false;
    for (const listener of [...this.viewportListeners]) listener(next);
  }

  /** Restores a saved view, which wins over the fit on opening. */
  restoreViewport(v: CanvasViewport): void {
    this.pendingFit = false;
    this.setViewport(v);
  }

  /** Records the surface size; the first real size tries the fit on opening. */
  setSize(size: { width: number; height: number }): void {
    const before = this.size;
    this.size = { width: size.width, height: size.height };
    const wasEmpty = before.width <= 0 || before.height <= 0;
    if (wasEmpty && size.width > 0 && size.height > 0) this.tryInitialFit();
  }

  private tryInitialFit(): void {
    if (!this.pendingFit || this.size.width <= 0 || this.state.phase !== "ready") return;
    this.pendingFit = false;
    this.fitToContent({ maxZoom: OPENING_FIT_MAX_ZOOM });
  }

  /**
   * The bounding box of the selection (when asked and present) or of all nodes, leaving out cards whose
   * position or size cannot be drawn, so that one card far out of reach does not hide every other.
   */
  contentBounds(selectionOnly: boolean): Rect | null {
    const doc = this.state.doc;
    const drawable = (ids: Iterable<string>) => [...ids].filter((id) => {
      const node = doc.getNode(id);
      return node !== undefined && isDrawableRect(node);
    });
    if (selectionOnly && this.state.selectedNodes.size > 0) {
      const selected = drawable(this.state.selectedNodes);
      if (selected.length > 0) return doc.bounds(selected);
    }
    return doc.bounds(drawable(doc.nodes.map((node) => node.id)));
  }

  /** The bounding box of the selected nodes. */
  selectionBounds(): Rect | null {
    return this.state.selectedNodes.size === 0 ? null : this.state.doc.bounds([...this.state.selectedNodes]);
  }

  /** Fits the content (or the selection) into the surface. */
  fitToContent(options: { selectionOnly?: boolean; maxZoom?: number } = {}): void {
    const box = this.contentBounds(options.selectionOnly ?? false);
    const { width, height } = this.size;
    if (box === null) {
      this.setViewport({ x: width / 2, y: height / 2, zoom: 1 });
      return;
    }
    const zoom = clampZoom(Math.min(
      Math.max(width - 2 * FIT_PADDING, 1) / Math.max(box.width, 1),
      Math.max(height - 2 * FIT_PADDING, 1) / Math.max(box.height, 1),
      options.maxZoom ?? FIT_MAX_ZOOM,
    ));
    this.setViewport({
      x: width / 2 - (box.x + box.width / 2) * zoom,
      y: height / 2 - (box.y + box.height / 2) * zoom,
      zoom,
    });
  }

  /** Centres the view on a world point. */
  centerOnWorld(point: Point, zoom = this.currentViewport.zoom): void {
    const z = clampZoom(zoom);
    this.setViewport({ x: this.size.width / 2 - point.x * z, y: this.size.height / 2 - point.y * z, zoom: z });
  }

  /** Shifts the view by screen pixels. */
  panBy(dx: number, dy: number): void {
    const v = this.currentViewport;
    this.setViewport({ x: v.x + dx, y: v.y + dy, zoom: v.zoom });
  }

  /** Multiplies the zoom around a screen point. */
  zoomBy(factor: number, point?: Point): void {
    this.zoomToLevel(this.currentViewport.zoom * factor, point);
  }

  /** Sets the zoom around a screen point (default the surface's centre). */
  zoomToLevel(zoom: number, point: Point = { x: this.size.width / 2, y: this.size.height / 2 }): void {
    const v = this.currentViewport;
    const z = clampZoom(zoom);
    if (z === v.zoom || !Number.isFinite(z)) return;
    const worldX = (point.x - v.x) / v.zoom;
    const worldY = (point.y - v.y) / v.zoom;
    this.setViewport({ x: point.x - worldX * z, y: point.y - worldY * z, zoom: z });
  }

  /** Brings a node into view when it is not comfortably inside the surface. */
  revealNode(id: string): void {
    const node = this.state.doc.getNode(id);
    if (node === undefined) return;
    const v = this.currentViewport;
    const left = node.x * v.zoom + v.x;
    const top = node.y * v.zoom + v.y;
    const inside = left >= REVEAL_MARGIN && top >= REVEAL_MARGIN
      && left + node.width * v.zoom <= this.size.width - REVEAL_MARGIN
      && top + node.height * v.zoom <= this.size.height - REVEAL_MARGIN;
    if (!inside) this.centerOnWorld({ x: node.x + node.width / 2, y: node.y + node.height / 2 });
  }

  /** The world point at the centre of the surface. */
  viewCenter(): Point {
    const v = this.currentViewport;
    return { x: (this.size.width / 2 - v.x) / v.zoom, y: (this.size.height / 2 - v.y) / v.zoom };
  }
}
