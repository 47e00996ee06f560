import { uiStore, useActiveFile, useSettingsValue, useVaultVersion, type ViewProps } from "@corvane/core";
import { baseName } from "@corvane/shared-types";
import { EmptyState, IconButton, cx, useBackHandler } from "@corvane/ui";
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { buildGraphData, type GraphData, type GraphNode } from "./graphData";
import { GraphRenderer, type GraphPointerEvent } from "./graphRenderer";
import { GraphSettingsPanel } from "./GraphSettingsPanel";
import { countText } from "./graphCounts";
import { graphCentre, graphQueryFor, normalizeGraphState, type GraphViewState } from "./graphState";
import "./graph.css";

/** The graph is rebuilt this long after the vault index stops changing. */
const INDEX_SETTLE_MS = 400;
/** The same node is not opened twice within this time, so a double click opens once. */
const OPEN_REPEAT_MS = 600;
/** The toolbar's zoom step. */
const BUTTON_ZOOM = 1.3;
const EMPTY_GRAPH: GraphData = Object.freeze({ nodes: [], links: [] });
const KEY_HELP = "Arrow keys pan, plus and minus zoom, 0 fits.";

function useSettled<T>(value: T, delayMs: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    if (Object.is(value, settled)) return;
    const timer = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, settled, delayMs]);
  return settled;
}

function usePhoneLayout(): boolean {
  return useSyncExternalStore(
    (listener) => uiStore.subscribe(listener),
    () => uiStore.getState().mobileLayout,
  );
}

function systemPrefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

interface Tip {
  readonly node: GraphNode;
  readonly x: number;
  readonly y: number;
}

/** A graph tab: the vault's notes and links, or the neighbourhood of one note, with its controls. */
export function GraphView({ state: stored, setState, app, active, inSidebar }: ViewProps) {
  const state = useMemo(() => normalizeGraphState(stored), [stored]);
  const activeFile = useActiveFile(app);
  const version = useVaultVersion(app);
  const settledVersion = useSettled(version, INDEX_SETTLE_MS);
  const settings = useSettingsValue(app);
  const phone = usePhoneLayout() && !inSidebar;
  const centre = graphCentre(state, activeFile);

  // A following graph writes its centre down, so that pinning keeps it on that note.
  useEffect(() => {
    if (state.local && state.follow && centre !== null && centre !== state.file) setState({ file: centre });
  }, [state.local, state.follow, state.file, centre, setState]);

  const query = graphQueryFor(state, centre);
  const queryKey = JSON.stringify(query);
  const data = useMemo(
    () => (query ? buildGraphData(app.vault, query) : EMPTY_GRAPH),
    // The query is compared by its text; the index by its settled version.
    [queryKey, settledVersion, app.vault],
  );

  const reducedMotionSetting = settings.appearance.reducedMotion;
  const reducedMotion = reducedMotionSetting === "on" ? true : reducedMotionSetting === "off" ? false : systemPrefersReducedMotion();
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const [renderer, setRenderer] = useState<GraphRenderer | null>(null);
  const [tip, setTip] = useState<Tip | null>(null);
  const latest = useRef({ state, data, app });
  latest.current = { state, data, app };

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const { state: current } = latest.current;
    const made = new GraphRenderer(canvas, {
      nodeScale: current.nodeSize,
      linkThickness: current.linkThickness,
      showArrows: current.arrows,
      labelThreshold: current.labelThreshold,
      reducedMotion,
      forces: current.forces,
    });
    setRenderer(made);
    return () => {
      made.dispose();
      setRenderer(null);
    };
  }, [reducedMotion]);

  useEffect(() => {
    renderer?.setData(data);
    setTip(null);
  }, [renderer, data]);

  useEffect(() => {
    renderer?.setOptions({ nodeScale: state.nodeSize, linkThickness: state.linkThickness, showArrows: state.arrows, labelThreshold: state.labelThreshold });
  }, [renderer, state.nodeSize, state.linkThickness, state.arrows, state.labelThreshold]);

  const forcesKey = JSON.stringify(state.forces);
  const appliedForces = useRef<{ renderer: GraphRenderer | null; key: string }>({ renderer: null, key: forcesKey });
  useEffect(() => {
    if (!renderer) return;
    if (appliedForces.current.renderer !== renderer) appliedForces.current = { renderer, key: forcesKey };
    else if (appliedForces.current.key !== forcesKey) {
      appliedForces.current.key = forcesKey;
      renderer.setForces(state.forces);
    }
  }, [renderer, forcesKey, state.forces]);

  const highlight = !state.local && activeFile !== null ? activeFile : null;
  useEffect(() => {
    renderer?.setHighlight(highlight !== null ? [highlight] : []);
  }, [renderer, highlight]);

  useEffect(() => {
    if (!renderer) return;
    return app.events.on("theme-changed", () => renderer.setTheme());
  }, [renderer, app.events]);

  const lastOpen = useRef<{ id: string; time: number } | null>(null);
  const openNode = useCallback((event: GraphPointerEvent) => {
    const node = event.node;
    if (!node || node.path === undefined || (node.kind !== "note" && node.kind !== "attachment")) return;
    const now = Date.now();
    const last = lastOpen.current;
    if (last && last.id === node.id && now - last.time < OPEN_REPEAT_MS) return;
    lastOpen.current = { id: node.id, time: now };
    latest.current.app.workspace.openFile(node.path, event.ctrlKey || event.metaKey ? { newTab: true } : {});
  }, []);

  useEffect(() => {
    if (!renderer) return;
    const offSelect = renderer.on("select", (event) => {
      if (event.node) openNode(event);
    });
    const offOpen = renderer.on("open", openNode);
    const offHover = renderer.on("hover", (event) => setTip(event.node ? { node: event.node, x: event.x, y: event.y } : null));
    return () => {
      offSelect();
      offOpen();
      offHover();
    };
  }, [renderer, openNode]);

  useBackHandler(phone && state.panelOpen, () => setState({ panelOpen: false }));

  const notesInVault = useMemo(() => app.vault.allNotes().length, [app.vault, settledVersion]);
  const counts = `${countText(data.nodes.length, "node")} and ${countText(data.links.length, "link")}`;
  const centreTitle = centre !== null ? (app.vault.getNote(centre)?.title ?? baseName(centre)) : "no note";
  const canvasLabel = state.local ? `Local graph of ${centreTitle}: ${counts}. ${KEY_HELP}` : `Graph of the vault: ${counts}. ${KEY_HELP}`;

  let empty: { title: string; text: string } | null = null;
  if (state.local && centre === null) empty = { title: "No note to centre on", text: "Open a note and its connections appear here." };
  else if (data.nodes.length === 0 && notesInVault === 0) empty = { title: "Nothing to show yet", text: "Create notes and link them with [[double brackets]] to grow the graph." };
  else if (data.nodes.length === 0) empty = { title: "No notes match", text: "Loosen the filters to see more of the graph." };

  const update = useCallback((patch: Partial<GraphViewState>) => setState(patch as Record<string, unknown>), [setState]);

  return (
    <div
      className={cx("cr-graph", inSidebar && "is-sidebar", active && "is-active", phone && "is-phone")}
      data-local={String(state.local)}
      data-testid="graph-view"
    >
      <canvas ref={canvasRef} className="cr-graph__canvas" aria-label={canvasLabel} data-nodes={data.nodes.length} data-links={data.links.length} />
      {empty ? (
        <div className="cr-graph__empty">
          <EmptyState icon="graph" title={empty.title} description={empty.text} />
        </div>
      ) : null}
      {tip ? <GraphTip tip={tip} /> : null}
      <GraphToolbar state={state} centre={centre} renderer={renderer} update={update} />
      {state.panelOpen ? <GraphSettingsPanel state={state} nodeCount={data.nodes.length} linkCount={data.links.length} update={update} /> : null}
    </div>
  );
}

function GraphTip({ tip }: { tip: Tip }) {
  const { node } = tip;
  const kind = node.kind === "tag" ? "Tag" : node.kind === "attachment" ? "Attachment" : node.kind === "ghost" ? "Not created yet" : (node.path ?? "");
  return (
    <div className="cr-graph__tip" role="tooltip" style={{ left: tip.x + 14, top: tip.y + 14 }}>
      <div className="cr-graph__tip-title">{node.label}</div>
      <div className="cr-graph__tip-line">{kind}</div>
      {node.kind === "note" ? (
        <div className="cr-graph__tip-line">
          {countText(node.inDegree, "backlink")} · {countText(node.outDegree, "outgoing link")}
        </div>
      ) : null}
    </div>
  );
}

function GraphToolbar({
  state,
  centre,
  renderer,
  update,
}: {
  state: GraphViewState;
  centre: string | null;
  renderer: GraphRenderer | null;
  update: (patch: Partial<GraphViewState>) => void;
}) {
  const zoom = (factor: number) => renderer?.zoomBy(factor);
  return (
    <div className="cr-graph__toolbar" role="toolbar" aria-label="Graph controls">
      {state.local ? (
        <>
          <div className="cr-graph__depth" role="group" aria-label="Depth">
            {[1, 2, 3].map((depth) => (
              <button
                key={depth}
                type="button"
                className={cx("cr-graph__depth-choice", state.depth === depth && "is-selected")}
                aria-pressed={state.depth === depth}
                title={`Show notes up to ${depth} ${depth === 1 ? "link" : "links"} away`}
                onClick={() => update({ depth })}
              >
                {depth}
              </button>
            ))}
          </div>
          <IconButton
            icon="pin"
            size="sm"
            pressed={!state.follow}
            aria-label={state.follow ? "Stay on this note" : "Follow the active note"}
            onClick={() => update({ follow: !state.follow, file: centre })}
          />
        </>
      ) : null}
      <IconButton icon="minus" size="sm" aria-label="Zoom out" onClick={() => zoom(1 / BUTTON_ZOOM)} />
      <IconButton icon="plus" size="sm" aria-label="Zoom in" onClick={() => zoom(BUTTON_ZOOM)} />
      <IconButton icon="fit" size="sm" aria-label="Fit graph to view" onClick={() => renderer?.fit()} />
      <IconButton icon="settings" size="sm" pressed={state.panelOpen} aria-label="Graph settings" aria-expanded={state.panelOpen} onClick={() => update({ panelOpen: !state.panelOpen })} />
    </div>
  );
}
