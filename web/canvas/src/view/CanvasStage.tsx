import { openExternalWithNotice, type ViewProps } from "@corvane/core";
import { PopupMenu, type MenuEntry } from "@corvane/ui";
import { baseName } from "@corvane/shared-types";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { CanvasController, CanvasControllerState } from "../canvasController";
import { visibleWorldRect } from "../canvasViewport";
import type { Point } from "../rectangles";
import type { CanvasActions } from "./canvasActions";
import { CanvasBanner } from "./CanvasBanner";
import { CanvasEdgeLayer } from "./CanvasEdgeLayer";
import { CanvasNodeCard } from "./CanvasNodeCard";
import { CanvasOverlay } from "./CanvasOverlay";
import { CanvasPointerInput, type CanvasMenuTarget } from "./CanvasPointerInput";
import { CanvasToolbars } from "./CanvasToolbars";
import { CardEnvironmentContext, type CardEnvironment } from "./cardEnvironment";
import { levelOfDetail } from "./cardText";
import { FilePickerDialog, LinkDialog } from "./CanvasDialogs";
import { canvasMenuEntries } from "./canvasMenus";
import { handleCanvasKey } from "./canvasKeys";
import { freeSpot } from "./freeSpot";
import { uploadFiles } from "./canvasUploads";
import { normalizeCanvasLink } from "./linkCards";
import { EdgeLabelInput } from "./EdgeLabelInput";

/** Milliseconds after the last viewport change before it is kept with the tab. */
const VIEWPORT_STORE_DELAY_MS = 500;
const GRID_SPACING = 20;
const GRID_MIN_SCREEN_SPACING = 7;
/** A focus during a press, or this soon after one, came from the pointer, not the keyboard, and does not scroll the view. */
const POINTER_FOCUS_WINDOW_MS = 600;
const NEAR_MARGIN = "400px";
const PATH_TYPE = "application/x-corvane-path";

/** The ready canvas: surface, world layer, cards, edges, input, toolbars, menus and dialogs. */
export function CanvasStage({ app, controller, canvas: state, setState, active, file }: Omit<ViewProps, "state"> & { controller: CanvasController; canvas: CanvasControllerState; file: string }) {
  const rootRef = useRef<HTMLDivElement | null>(null);
  const surfaceRef = useRef<HTMLDivElement | null>(null);
  const worldRef = useRef<HTMLDivElement | null>(null);
  const edgesRef = useRef<SVGSVGElement | null>(null);
  const overlayRef = useRef<SVGSVGElement | null>(null);
  const marqueeRef = useRef<HTMLDivElement | null>(null);
  const uploadRef = useRef<HTMLInputElement | null>(null);
  const [edges, setEdges] = useState<CanvasEdgeLayer | null>(null);
  const [menu, setMenu] = useState<{ point: Point; items: MenuEntry[] } | null>(null);
  const [picker, setPicker] = useState<Point | null>(null);
  const [linkDialog, setLinkDialog] = useState<Point | null>(null);
  const [dropping, setDropping] = useState(false);
  const [bannerDismissed, setBannerDismissed] = useState(false);
  const lastPress = useRef(0);
  const pressing = useRef(false);
  const inputRef = useRef<CanvasPointerInput | null>(null);
  const edgeLayerRef = useRef<CanvasEdgeLayer | null>(null);
  const setStateRef = useRef(setState);
  setStateRef.current = setState;

  const notify = useCallback((message: string, kind: "info" | "success" | "warning" | "error") => {
    app.notices.show(message, { kind });
  }, [app.notices]);

  // ---- cards' environment -------------------------------------------------------

  const observer = useMemo(() => new NearObserver(surfaceRef), []);
  useEffect(() => () => observer.detach(), [observer]);
  const openLink = useCallback((url: string) => {
    const normalized = normalizeCanvasLink(url);
    if (normalized === null) {
      notify("This link was not opened: only https and mailto links can be opened from Corvane.", "warning");
      return;
    }
    void openExternalWithNotice(normalized, {
      show: (message, options) => app.notices.show(message.replace(/^Could not open this link: /, "Could not open the link: "), options),
    });
  }, [app.notices, notify]);
  const env = useMemo<CardEnvironment>(() => ({
    vault: app.vault,
    controller,
    openFile: (path, options) => app.workspace.openFile(path, options),
    openLink,
    watchNear: (element, near) => observer.watch(element, near),
  }), [app.vault, app.workspace, controller, openLink, observer]);

  // ---- actions ------------------------------------------------------------------

  const actions = useMemo<CanvasActions>(() => {
    const copyText = async (text: string): Promise<boolean> => {
      try {
        await navigator.clipboard.writeText(text);
        return true;
      } catch {
        return false;
      }
    };
    return {
      controller,
      notify,
      activate(node, modifiers = {}) {
        if (node.type === "text" || node.type === "group") controller.startEdit(node.id);
        else if (node.type === "file" && node.file) app.workspace.openFile(node.file, modifiers.ctrl || modifiers.meta ? { newTab: true } : {});
        else if (node.type === "link") openLink(node.url ?? "");
      },
      openFilePicker: (point) => setPicker(point ?? controller.viewCenter()),
      openLinkDialog: (point) => setLinkDialog(point ?? controller.viewCenter()),
      chooseUploads: () => uploadRef.current?.click(),
      addTextAtCentre() {
        controller.addText(freeSpot(controller.viewCenter(), controller.doc.nodes), { edit: true });
      },
      copy() {
        const text = controller.copyText();
        if (text !== null) void copyText(text);
      },
      cut() {
        const text = controller.copyText();
        if (text === null || controller.readOnly) return;
        // The cards go only once they are safely on the clipboard.
        void copyText(text).then((written) => {
          if (written) controller.deleteSelection();
        });
      },
      pasteFromMenu(point) {
        const clipboard = navigator.clipboard as Clipboard | undefined;
        if (clipboard === undefined || typeof clipboard.readText !== "function") {
          notify("Use Ctrl+V to paste here.", "info");
          return;
        }
        clipboard.readText().then(
          (text) => {
            if (controller.paste(text, freeSpot(point, controller.doc.nodes)) === 0 && text.trim() !== "") notify("Nothing to paste here.", "info");
          },
          () => notify("The browser blocked clipboard access. Use Ctrl+V to paste.", "info"),
        );
      },
      openPath: (path, options = {}) => app.workspace.openFile(path, options),
      revealInExplorer: (path) => app.workspace.revealInExplorer(path),
      openLink,
      copyText,
    };
  }, [app.workspace, controller, notify, openLink]);

  const upload = useCallback((files: readonly File[], point: Point) => {
    void uploadFiles({ controller, saveAttachment: (path, name, bytes) => app.vault.saveAttachment(path, name, bytes), notify }, files, point);
  }, [app.vault, controller, notify]);

  // ---- layers -------------------------------------------------------------------

  useLayoutEffect(() => {
    const svg = edgesRef.current;
    const overlaySvg = overlayRef.current;
    const surface = surfaceRef.current;
    const marquee = marqueeRef.current;
    if (svg === null || overlaySvg === null || surface === null || marquee === null) return;
    const layer = new CanvasEdgeLayer(svg);
    const overlay = new CanvasOverlay(overlaySvg);
    const input = new CanvasPointerInput(controller, {
      surface, marquee, edges: layer, overlay,
      nodeEl: (id) => worldRef.current?.querySelector<HTMLElement>(`.cv-node[data-node-id="${CSS.escape(id)}"]`) ?? null,
    }, {
      contextMenu: (client, target, world) => openMenu(client, target, world),
      activateNode: (node, modifiers) => actions.activate(node, modifiers),
      activateEdge: (id) => controller.startEditEdge(id),
    });
    inputRef.current = input;
    edgeLayerRef.current = layer;
    setEdges(layer);
    return () => {
      input.dispose();
      layer.dispose();
      inputRef.current = null;
      edgeLayerRef.current = null;
    };
    // The layers live as long as the controller; the menu reads fresh state when it opens.
  }, [controller]);

  const openMenu = (client: Point, target: CanvasMenuTarget, world: Point) => {
    const items = canvasMenuEntries(actions, controller.getState(), target, world);
    if (items.length > 0) setMenu({ point: client, items });
  };

  useLayoutEffect(() => {
    edges?.sync(state.doc, { selected: state.selectedEdges, editing: state.editingEdge });
  }, [edges, state.doc, state.selectedEdges, state.editingEdge]);

  // ---- viewport -----------------------------------------------------------------

  useLayoutEffect(() => {
    const root = rootRef.current;
    const surface = surfaceRef.current;
    const world = worldRef.current;
    if (root === null || surface === null || world === null) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let shownZoom = Number.NaN;
    const follow = (resting = false) => {
      edgeLayerRef.current?.follow(visibleWorldRect(controller.viewport, controller.viewSize), resting);
    };
    const apply = (v: { x: number; y: number; zoom: number }) => {
      world.style.transform = `translate(${v.x}px, ${v.y}px) scale(${v.zoom})`;
      surface.style.backgroundPosition = `${v.x}px ${v.y}px`;
      follow();
      // A pan keeps the zoom: what depends on it alone is left as it is, so no card's style is recomputed.
      if (v.zoom === shownZoom) return;
      shownZoom = v.zoom;
      root.style.setProperty("--cv-inv", String(1 / v.zoom));
      const lod = levelOfDetail(v.zoom);
      if (root.dataset.lod !== lod) root.dataset.lod = lod;
      const spacing = GRID_SPACING * v.zoom;
      surface.style.backgroundSize = `${spacing}px ${spacing}px`;
      const grid = spacing >= GRID_MIN_SCREEN_SPACING ? "on" : "off";
      if (surface.dataset.grid !== grid) surface.dataset.grid = grid;
    };
    apply(controller.viewport);
    const off = controller.onViewport((v) => {
      apply(v);
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        follow(true);
        const now = controller.viewport;
        setStateRef.current({ view: { x: Math.round(now.x), y: Math.round(now.y), zoom: Math.round(now.zoom * 1000) / 1000 } });
      }, VIEWPORT_STORE_DELAY_MS);
    });
    const measure = () => {
      controller.setSize({ width: surface.clientWidth, height: surface.clientHeight });
      follow();
    };
    // The surface, not the root: the banner above it takes its share of the root's height.
    const sizes = new ResizeObserver(measure);
    sizes.observe(surface);
    measure();
    const unscroll = (event: Event) => {
      const element = event.currentTarget as HTMLElement;
      if (element.scrollTop !== 0 || element.scrollLeft !== 0) element.scrollTo(0, 0);
    };
    root.addEventListener("scroll", unscroll);
    surface.addEventListener("scroll", unscroll);
    return () => {
      off();
      sizes.disconnect();
      if (timer !== null) clearTimeout(timer);
      root.removeEventListener("scroll", unscroll);
      surface.removeEventListener("scroll", unscroll);
    };
  }, [controller]);

  // ---- saving when the page goes away ---------------------------------------------

  useEffect(() => {
    const flush = () => void controller.flush().catch(() => undefined);
    const hidden = () => {
      if (document.visibilityState === "hidden") flush();
    };
    window.addEventListener("pagehide", flush);
    document.addEventListener("visibilitychange", hidden);
    return () => {
      window.removeEventListener("pagehide", flush);
      document.removeEventListener("visibilitychange", hidden);
    };
  }, [controller]);

  // ---- focus --------------------------------------------------------------------

  useEffect(() => {
    const root = rootRef.current;
    if (!active || root === null || root.contains(document.activeElement)) return;
    surfaceRef.current?.focus({ preventScroll: true });
  }, [active]);

  const editingBefore = useRef<string | null>(null);
  useEffect(() => {
    const was = editingBefore.current;
    editingBefore.current = state.editingNode ?? state.editingEdge;
    if (was === null || editingBefore.current !== null) return;
    const focused = document.activeElement;
    if (focused !== null && focused !== document.body && rootRef.current?.contains(focused) !== true) return;
    const card = worldRef.current?.querySelector<HTMLElement>(`.cv-node[data-node-id="${CSS.escape(was)}"]`);
    (card ?? surfaceRef.current)?.focus({ preventScroll: true });
  }, [state.editingNode, state.editingEdge]);

  const onFocusIn = (event: React.FocusEvent) => {
    const card = event.target instanceof HTMLElement && event.target.classList.contains("cv-node") ? event.target : null;
    if (card === null || pressing.current || performance.now() - lastPress.current < POINTER_FOCUS_WINDOW_MS) return;
    const id = card.getAttribute("data-node-id")!;
    if (!controller.getState().selectedNodes.has(id)) controller.select([id]);
    controller.revealNode(id);
  };

  // ---- keyboard, clipboard and drops ------------------------------------------------

  // Menus, popovers and dialogs of the canvas render into the page's body, yet React passes their events up
  // to the root: only what happens inside the canvas itself, and nothing already handled, is the canvas's.
  const ownEvent = (event: React.SyntheticEvent) =>
    !event.defaultPrevented && event.target instanceof Node && rootRef.current?.contains(event.target) === true;

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (!ownEvent(event)) return;
    if (handleCanvasKey(event.nativeEvent, actions, inputRef.current, surfaceRef.current)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  const onKeyUp = (event: React.KeyboardEvent) => {
    if (event.key === " ") inputRef.current?.setSpace(false);
  };

  const fromField = (target: EventTarget | null) =>
    target instanceof HTMLElement && (target.matches("input, textarea, select") || target.isContentEditable);

  const onCopy = (event: React.ClipboardEvent, cut: boolean) => {
    if (!ownEvent(event) || fromField(event.target)) return;
    const text = controller.copyText();
    if (text === null) return;
    if (cut && controller.readOnly) return;
    event.preventDefault();
    event.clipboardData.setData("text/plain", text);
    if (cut) controller.deleteSelection();
  };
  const onPaste = (event: React.ClipboardEvent) => {
    if (!ownEvent(event) || fromField(event.target) || controller.readOnly) return;
    event.preventDefault();
    const spot = freeSpot(controller.viewCenter(), controller.doc.nodes);
    const files = Array.from(event.clipboardData.files);
    if (files.length > 0) {
      upload(files, spot);
      return;
    }
    const text = event.clipboardData.getData("text/plain");
    if (controller.paste(text, spot) === 0 && text.trim() !== "") notify("Nothing to paste here.", "info");
  };

  const accepts = (data: DataTransfer | null) =>
    data !== null && (data.types.includes(PATH_TYPE) || data.types.includes("Files") || data.types.includes("text/uri-list"));
  const onDragOver = (event: React.DragEvent) => {
    event.preventDefault();
    if (controller.readOnly || !accepts(event.dataTransfer)) {
      event.dataTransfer.dropEffect = "none";
      return;
    }
    event.dataTransfer.dropEffect = "copy";
    if (!dropping) setDropping(true);
  };
  const onDragLeave = (event: React.DragEvent) => {
    if (event.relatedTarget instanceof Node && rootRef.current?.contains(event.relatedTarget)) return;
    setDropping(false);
  };
  const onDrop = (event: React.DragEvent) => {
    // Whatever is dropped, the page itself never navigates to it.
    event.preventDefault();
    setDropping(false);
    if (controller.readOnly) return;
    const surface = surfaceRef.current!.getBoundingClientRect();
    const v = controller.viewport;
    const point = { x: (event.clientX - surface.left - v.x) / v.zoom, y: (event.clientY - surface.top - v.y) / v.zoom };
    const data = event.dataTransfer;
    if (data.types.includes(PATH_TYPE)) {
      const path = data.getData(PATH_TYPE).split("\n")[0]!.trim();
      const entry = path === "" ? undefined : app.vault.getEntry(path);
      if (entry === undefined) notify("Drop a note or file, not a folder, onto the canvas.", "info");
      else controller.addFile(entry.path, point);
      return;
    }
    if (data.files.length > 0) {
      upload(Array.from(data.files), point);
      return;
    }
    const first = (data.getData("text/uri-list") || data.getData("text/plain")).split("\n").map((line) => line.trim()).find((line) => line !== "" && !line.startsWith("#"));
    const url = first === undefined ? null : normalizeCanvasLink(first);
    if (url !== null) controller.addLink(url, point);
  };

  // ---- drawing ------------------------------------------------------------------

  const { doc, selectedNodes, editingNode, readOnly } = state;
  const single = selectedNodes.size === 1 ? [...selectedNodes][0] : null;
  const coarse = state.coarse;
  const empty = doc.nodes.length === 0;
  const syncState = state.sync;
  return (
    <CardEnvironmentContext.Provider value={env}>
      <div
        ref={rootRef}
        className="cv-root"
        data-coarse={coarse}
        data-readonly={readOnly}
        data-connecting={state.connect !== null}
        data-select-mode={state.selectMode}
        data-dropping={dropping}
        data-empty={empty}
        onKeyDown={onKeyDown}
        onKeyUp={onKeyUp}
        onCopy={(event) => onCopy(event, false)}
        onCut={(event) => onCopy(event, true)}
        onPaste={onPaste}
        onDragOver={onDragOver}
        onDragEnter={onDragOver}
        onDragLeave={onDragLeave}
        onDrop={onDrop}
        onPointerDownCapture={() => {
          pressing.current = true;
          lastPress.current = performance.now();
        }}
        onPointerUpCapture={() => {
          pressing.current = false;
          lastPress.current = performance.now();
        }}
        onPointerCancelCapture={() => {
          pressing.current = false;
        }}
        onKeyDownCapture={() => {
          pressing.current = false;
        }}
        onFocus={onFocusIn}
      >
        <CanvasBanner
          controller={controller}
          sync={syncState}
          warnings={state.warnings}
          dismissed={bannerDismissed}
          onDismiss={() => setBannerDismissed(true)}
          notify={notify}
        />
        <div className="cv-main">
          <div
            ref={surfaceRef}
            className="cv-surface"
            tabIndex={0}
            role="application"
            aria-label={`Canvas ${baseName(file)}`}
            data-show-grid={state.showGrid}
          >
            <div ref={worldRef} className="cv-world">
              <svg ref={edgesRef} className="cv-edges" aria-hidden="true" />
              {doc.nodes.map((node) => (
                <CanvasNodeCard
                  key={node.id}
                  node={node}
                  canvasPath={controller.path}
                  selected={selectedNodes.has(node.id)}
                  single={single === node.id}
                  editing={editingNode === node.id}
                  readOnly={readOnly}
                />
              ))}
              <svg ref={overlayRef} className="cv-overlay" aria-hidden="true" />
              {state.editingEdge !== null ? <EdgeLabelInput controller={controller} edgeId={state.editingEdge} /> : null}
            </div>
            <div className="cv-pan-cover" aria-hidden="true" />
          </div>
          <div ref={marqueeRef} className="cv-marquee" hidden />
          {empty ? (
            <div className="cv-hint">
              <div className="cv-hint__title">Empty canvas</div>
              <div>{coarse ? "Use the buttons below to add a card." : "Double-click to add a card, or drop notes here from the file explorer."}</div>
            </div>
          ) : null}
          {state.connect !== null ? (
            <div className="cv-tip" data-cv-ui="">
              <span>Tap the card you want to connect to</span>
              <button type="button" onClick={() => controller.cancelConnect()}>Cancel</button>
            </div>
          ) : null}
          <CanvasToolbars actions={actions} state={state} />
        </div>
        <input
          ref={uploadRef}
          type="file"
          multiple
          hidden
          onChange={(event) => {
            const files = Array.from(event.target.files ?? []);
            event.target.value = "";
            if (files.length > 0) upload(files, freeSpot(controller.viewCenter(), controller.doc.nodes));
          }}
        />
        <PopupMenu open={menu !== null} point={menu?.point ?? null} items={menu?.items ?? []} onClose={() => setMenu(null)} aria-label="Canvas menu" />
        <FilePickerDialog
          open={picker !== null}
          app={app}
          canvasPath={controller.path}
          onClose={() => setPicker(null)}
          onPick={(path) => {
            controller.addFile(path, freeSpot(picker ?? controller.viewCenter(), controller.doc.nodes));
            setPicker(null);
          }}
        />
        <LinkDialog
          open={linkDialog !== null}
          onClose={() => setLinkDialog(null)}
          onAdd={(url) => {
            controller.addLink(url, freeSpot(linkDialog ?? controller.viewCenter(), controller.doc.nodes));
            setLinkDialog(null);
          }}
        />
      </div>
    </CardEnvironmentContext.Provider>
  );
}

/** Tells cards when they come within reach of the visible surface; without an observer, at once. */
class NearObserver {
  private observer: IntersectionObserver | null = null;
  private readonly waiting = new Map<Element, () => void>();

  // Cards ask before the view's own effects run, but after the surface is in the page.
  constructor(private readonly root: { readonly current: Element | null }) {}

  detach(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.waiting.clear();
  }

  watch(element: Element, near: () => void): () => void {
    if (typeof IntersectionObserver === "undefined") {
      near();
      return () => undefined;
    }
    this.observer ??= new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const call = this.waiting.get(entry.target);
        this.waiting.delete(entry.target);
        this.observer?.unobserve(entry.target);
        call?.();
      }
    }, { root: this.root.current, rootMargin: NEAR_MARGIN });
    this.waiting.set(element, near);
    this.observer.observe(element);
    return () => {
      this.waiting.delete(element);
      this.observer?.unobserve(element);
    };
  }
}
