import { baseName, type FileCategory } from "@corvane/shared-types";
import { compileGraphFilter, type GraphFilter } from "./graphFilter";

/** A colour group: nodes matching `query` take `color`. */
export interface GraphColorGroup {
  readonly query: string;
  readonly color: string;
}

/** What the graph shows, as the graph view asks for it. */
export interface GraphQuery {
  readonly showTags: boolean;
  readonly showAttachments: boolean;
  readonly showUnresolved: boolean;
  readonly showOrphans: boolean;
  readonly colorGroups: readonly GraphColorGroup[];
  readonly search?: string;
  readonly local?: { readonly centre: string; readonly depth?: number };
}

/** What a node stands for. */
export type GraphNodeKind = "note" | "attachment" | "ghost" | "tag";

/** A node of the graph. */
export interface GraphNode {
  /** A vault path, "ghost:" and a lower-case link target, or "tag:" and a lower-case tag. */
  readonly id: string;
  readonly kind: GraphNodeKind;
  readonly label: string;
  readonly folder: string;
  readonly tags: readonly string[];
  readonly inDegree: number;
  readonly outDegree: number;
  readonly degree: number;
  /** Radius in graph units, 3 to 12. */
  readonly size: number;
  readonly path?: string;
  readonly color?: string;
  readonly colorGroup?: number;
  readonly centre?: boolean;
}

/** What a link stands for. */
export type GraphLinkKind = "link" | "embed" | "tag";

/** A directed link between two nodes. */
export interface GraphLink {
  readonly source: string;
  readonly target: string;
  readonly kind: GraphLinkKind;
  /** How many times the source links to the target. */
  readonly count: number;
  /** 1 to 2, growing with the count. */
  readonly thickness: number;
}

/** The graph: nodes sorted by id, links by source and then target. */
export interface GraphData {
  readonly nodes: readonly GraphNode[];
  readonly links: readonly GraphLink[];
  readonly centreId?: string;
}

/** What the graph needs of the vault index. */
export interface GraphSource {
  allNotes(): readonly { readonly path: string; readonly title: string; readonly folder: string; readonly tags: readonly string[] }[];
  allFiles(): readonly { readonly path: string; readonly name: string; readonly folder: string; readonly category: FileCategory }[];
  getOutgoingLinks(path: string): readonly {
    readonly link: { readonly target: string; readonly embed: boolean; readonly external: boolean };
    readonly resolved: { readonly path: string | null; readonly exists: boolean; readonly category: FileCategory | null };
  }[];
}

const MIN_SIZE = 3;
const SIZE_RANGE = 9;
const MAX_COUNTED_LINKS = 6;
const MAX_LOCAL_DEPTH = 5;
const MARKDOWN_EXTENSION = /\.md$/i;

interface NodeDraft {
  id: string;
  kind: GraphNodeKind;
  label: string;
  folder: string;
  tags: readonly string[];
  path?: string;
}

interface LinkDraft {
  source: string;
  target: string;
  count: number;
  embeds: number;
  tag: boolean;
}

function compareCodes(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function roundTo(value: number, places: number): number {
  const scale = 10 ** places;
  return Math.round(value * scale) / scale;
}

/** A link's drawn thickness from how often it occurs. */
export function linkThickness(count: number): number {
  return roundTo(1 + 0.2 * (Math.min(count, MAX_COUNTED_LINKS) - 1), 3);
}

const THICKNESS = Array.from({ length: MAX_COUNTED_LINKS + 1 }, (_, count) => linkThickness(Math.max(1, count)));

function stripHash(tag: string): string {
  return tag.startsWith("#") ? tag.slice(1) : tag;
}

/** Links by source, then target: every link of a note is counted while that note is read. */
type LinkTable = Map<string, Map<string, LinkDraft>>;

/** Builds the graph of the vault (or of one note's neighbourhood) for a query. */
export function buildGraphData(vault: GraphSource, query: GraphQuery): GraphData {
  const nodes = new Map<string, NodeDraft>();
  const links: LinkTable = new Map();
  const notes = vault.allNotes();
  for (const note of notes) {
    nodes.set(note.path, { id: note.path, kind: "note", label: note.title, folder: note.folder, tags: note.tags, path: note.path });
  }
  if (query.showAttachments) {
    for (const file of vault.allFiles()) {
      if (file.category === "note" || nodes.has(file.path)) continue;
      nodes.set(file.path, { id: file.path, kind: "attachment", label: file.name, folder: file.folder, tags: [], path: file.path });
    }
  }

  for (const note of notes) {
    const source = note.path;
    let mine: Map<string, LinkDraft> | undefined;
    const count = (target: string, embed: boolean, tag: boolean) => {
      if (!mine) links.set(source, (mine = new Map()));
      const existing = mine.get(target);
      if (existing) {
        existing.count += 1;
        if (embed) existing.embeds += 1;
      } else {
        mine.set(target, { source, target, count: 1, embeds: embed ? 1 : 0, tag });
      }
    };
    for (const { link, resolved } of vault.getOutgoingLinks(source)) {
      if (link.external) continue;
      if (resolved.exists && resolved.path !== null) {
        const target = resolved.path;
        if (target === source) continue;
        // Every indexed note is a node already; only other files may need one.
        if (resolved.category !== "note" && !nodes.has(target)) {
          if (!query.showAttachments) continue;
          const slash = target.lastIndexOf("/");
          nodes.set(target, { id: target, kind: "attachment", label: baseName(target), folder: slash < 0 ? "" : target.slice(0, slash), tags: [], path: target });
        }
        count(target, link.embed, false);
      } else if (!resolved.exists && query.showUnresolved) {
        const name = link.target.trim().replace(MARKDOWN_EXTENSION, "");
        if (name === "") continue;
        const id = `ghost:${name.toLowerCase()}`;
        const ghost = nodes.get(id);
        if (!ghost) nodes.set(id, { id, kind: "ghost", label: name, folder: "", tags: [] });
        else if (ghost.kind === "ghost" && compareCodes(name, ghost.label) < 0) ghost.label = name;
        count(id, link.embed, false);
      }
    }
    if (query.showTags) {
      for (const raw of note.tags) {
        const spelling = stripHash(raw);
        if (spelling === "") continue;
        const id = `tag:${spelling.toLowerCase()}`;
        const tagNode = nodes.get(id);
        if (!tagNode) nodes.set(id, { id, kind: "tag", label: `#${spelling}`, folder: "", tags: [spelling.toLowerCase()] });
        else if (tagNode.kind === "tag" && compareCodes(`#${spelling}`, tagNode.label) < 0) tagNode.label = `#${spelling}`;
        count(id, false, true);
      }
    }
  }

  let centreId: string | undefined;
  if (query.local) {
    centreId = query.local.centre;
    if (!nodes.has(centreId)) return { nodes: [], links: [], centreId };
    keepNeighbourhood(nodes, links, centreId, localDepth(query.local.depth));
  }
  if (!query.showOrphans) dropOrphans(nodes, links, centreId);
  const search = compileGraphFilter(query.search ?? "");
  if (!search.isEmpty) {
    for (const [id, node] of nodes) {
      if (id !== centreId && !search.matches({ title: node.label, path: node.path, tags: node.tags })) nodes.delete(id);
    }
  }
  return finish(nodes, links, query, centreId);
}

function localDepth(depth: number | undefined): number {
  if (depth === undefined || !Number.isFinite(depth)) return 1;
  return Math.min(MAX_LOCAL_DEPTH, Math.max(1, Math.floor(depth)));
}

function keepNeighbourhood(nodes: Map<string, NodeDraft>, links: LinkTable, centre: string, depth: number): void {
  const neighbours = new Map<string, string[]>();
  const join = (a: string, b: string) => {
    let list = neighbours.get(a);
    if (!list) neighbours.set(a, (list = []));
    list.push(b);
  };
  for (const [source, targets] of links) {
    for (const target of targets.keys()) {
      join(source, target);
      join(target, source);
    }
  }
  const reached = new Set([centre]);
  let frontier = [centre];
  for (let round = 0; round < depth && frontier.length > 0; round += 1) {
    const next: string[] = [];
    for (const id of frontier) {
      for (const other of neighbours.get(id) ?? []) {
        if (reached.has(other)) continue;
        reached.add(other);
        next.push(other);
      }
    }
    frontier = next;
  }
  for (const id of nodes.keys()) if (!reached.has(id)) nodes.delete(id);
}

function dropOrphans(nodes: Map<string, NodeDraft>, links: LinkTable, centre: string | undefined): void {
  const linked = new Set<string>();
  for (const [source, targets] of links) {
    if (!nodes.has(source)) continue;
    for (const target of targets.keys()) {
      if (target === source || !nodes.has(target)) continue;
      linked.add(source);
      linked.add(target);
    }
  }
  for (const id of nodes.keys()) if (id !== centre && !linked.has(id)) nodes.delete(id);
}

function finish(nodes: Map<string, NodeDraft>, table: LinkTable, query: GraphQuery, centreId: string | undefined): GraphData {
  const ids = [...nodes.keys()].sort(compareCodes);
  const indexOf = new Map<string, number>();
  ids.forEach((id, index) => indexOf.set(id, index));
  const inDegree = new Int32Array(ids.length);
  const outDegree = new Int32Array(ids.length);
  const mutual = new Int32Array(ids.length);
  const graphLinks: GraphLink[] = [];
  const ends: number[] = [];
  // Sources in id order and each source's targets sorted give links sorted by source, then target.
  for (let source = 0; source < ids.length; source += 1) {
    const targets = table.get(ids[source]);
    if (!targets) continue;
    const kept: [number, LinkDraft][] = [];
    for (const [targetId, draft] of targets) {
      const target = indexOf.get(targetId);
      if (target === undefined || target === source) continue;
      kept.push([target, draft]);
    }
    kept.sort((a, b) => a[0] - b[0]);
    for (const [target, link] of kept) {
      outDegree[source] += 1;
      inDegree[target] += 1;
      ends.push(source, target);
      graphLinks.push({
        source: link.source,
        target: link.target,
        kind: link.tag ? "tag" : link.embeds === link.count ? "embed" : "link",
        count: link.count,
        thickness: THICKNESS[Math.min(link.count, MAX_COUNTED_LINKS)],
      });
    }
  }
  // A link whose reverse also exists joins its source to a node it already counts.
  const pairs = new Set<number>();
  for (let at = 0; at < ends.length; at += 2) pairs.add(ends[at] * ids.length + ends[at + 1]);
  for (let at = 0; at < ends.length; at += 2) if (pairs.has(ends[at + 1] * ids.length + ends[at])) mutual[ends[at]] += 1;
  let largest = 0;
  for (const value of inDegree) if (value > largest) largest = value;

  const groups = query.colorGroups
    .map((group, index) => ({ index, color: group.color, filter: compileGraphFilter(group.query) }))
    .filter((group): group is { index: number; color: string; filter: GraphFilter } => !group.filter.isEmpty);

  const result: GraphNode[] = new Array(ids.length);
  for (let index = 0; index < ids.length; index += 1) {
    const id = ids[index];
    const draft = nodes.get(id)!;
    const into = inDegree[index];
    const size = largest === 0 || into === 0 ? MIN_SIZE : roundTo(MIN_SIZE + SIZE_RANGE * Math.sqrt(into / largest), 1);
    const node: { -readonly [K in keyof GraphNode]: GraphNode[K] } = {
      id,
      kind: draft.kind,
      label: draft.label,
      folder: draft.folder,
      tags: draft.tags,
      inDegree: into,
      outDegree: outDegree[index],
      degree: into + outDegree[index] - mutual[index],
      size,
    };
    if (draft.path !== undefined) node.path = draft.path;
    for (const group of groups) {
      if (group.filter.matches({ title: draft.label, path: draft.path, tags: draft.tags })) {
        node.color = group.color;
        node.colorGroup = group.index;
        break;
      }
    }
    if (id === centreId) node.centre = true;
    result[index] = node;
  }
  return centreId === undefined ? { nodes: result, links: graphLinks } : { nodes: result, links: graphLinks, centreId };
}
