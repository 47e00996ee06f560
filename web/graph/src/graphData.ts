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

/** Segments this long or shorter are sorted in place by insertion. */
const INSERTION_SORT_LIMIT = 24;

/**
 * The graph while it is built: every id met gets a slot number, and links are
 * counted per ordered pair of slots in parallel arrays. A slot without a draft
 * is a link target that is no node (a note the index does not list): links
 * reach it, but it is never drawn.
 */
class GraphDraft {
  readonly slots = new Map<string, number>();
  readonly drafts: (NodeDraft | null)[] = [];
  /** Per slot: whether it is (still) a node. */
  readonly alive: boolean[] = [];
  // Per slot: the source that counted a link to it last, and that link; a
  // source's links are all counted while it is read, so one mark per target
  // finds a repeated link without a map per source.
  readonly #lastSource: number[] = [];
  readonly #lastLink: number[] = [];
  readonly linkSource: number[] = [];
  readonly linkTarget: number[] = [];
  readonly linkCount: number[] = [];
  readonly linkEmbeds: number[] = [];
  readonly linkTag: boolean[] = [];

  /** The slot of `id`, made when new (without a node). */
  slotOf(id: string): number {
    let slot = this.slots.get(id);
    if (slot === undefined) {
      slot = this.drafts.length;
      this.slots.set(id, slot);
      this.drafts.push(null);
      this.alive.push(false);
      this.#lastSource.push(-1);
      this.#lastLink.push(-1);
    }
    return slot;
  }

  /** The node of `id`, or null. */
  node(id: string): NodeDraft | null {
    const slot = this.slots.get(id);
    return slot === undefined ? null : this.drafts[slot]!;
  }

  /** Sets the node of its id (replacing one of the same id); answers its slot. */
  setNode(draft: NodeDraft): number {
    const slot = this.slotOf(draft.id);
    this.drafts[slot] = draft;
    this.alive[slot] = true;
    return slot;
  }

  count(source: number, target: number, embed: boolean, tag: boolean): void {
    if (this.#lastSource[target] === source) {
      const link = this.#lastLink[target]!;
      this.linkCount[link] += 1;
      if (embed) this.linkEmbeds[link] += 1;
      return;
    }
    this.#lastSource[target] = source;
    this.#lastLink[target] = this.linkSource.length;
    this.linkSource.push(source);
    this.linkTarget.push(target);
    this.linkCount.push(1);
    this.linkEmbeds.push(embed ? 1 : 0);
    this.linkTag.push(tag);
  }
}

/** Builds the graph of the vault (or of one note's neighbourhood) for a query. */
export function buildGraphData(vault: GraphSource, query: GraphQuery): GraphData {
  const graph = new GraphDraft();
  const notes = vault.allNotes();
  for (const note of notes) {
    graph.setNode({ id: note.path, kind: "note", label: note.title, folder: note.folder, tags: note.tags, path: note.path });
  }
  if (query.showAttachments) {
    for (const file of vault.allFiles()) {
      if (file.category === "note" || graph.node(file.path)) continue;
      graph.setNode({ id: file.path, kind: "attachment", label: file.name, folder: file.folder, tags: [], path: file.path });
    }
  }

  for (const note of notes) {
    const sourcePath = note.path;
    const source = graph.slotOf(sourcePath);
    for (const { link, resolved } of vault.getOutgoingLinks(sourcePath)) {
      if (link.external) continue;
      if (resolved.exists && resolved.path !== null) {
        const target = resolved.path;
        if (target === sourcePath) continue;
        // Every indexed note is a node already; only other files may need one.
        if (resolved.category !== "note" && !graph.node(target)) {
          if (!query.showAttachments) continue;
          const slash = target.lastIndexOf("/");
          graph.setNode({ id: target, kind: "attachment", label: baseName(target), folder: slash < 0 ? "" : target.slice(0, slash), tags: [], path: target });
        }
        graph.count(source, graph.slotOf(target), link.embed, false);
      } else if (!resolved.exists && query.showUnresolved) {
        const name = link.target.trim().replace(MARKDOWN_EXTENSION, "");
        if (name === "") continue;
        const id = `ghost:${name.toLowerCase()}`;
        const ghost = graph.node(id);
        if (!ghost) graph.setNode({ id, kind: "ghost", label: name, folder: "", tags: [] });
        else if (ghost.kind === "ghost" && compareCodes(name, ghost.label) < 0) ghost.label = name;
        graph.count(source, graph.slotOf(id), link.embed, false);
      }
    }
    if (query.showTags) {
      for (const raw of note.tags) {
        const spelling = stripHash(raw);
        if (spelling === "") continue;
        const id = `tag:${spelling.toLowerCase()}`;
        const tagNode = graph.node(id);
        if (!tagNode) graph.setNode({ id, kind: "tag", label: `#${spelling}`, folder: "", tags: [spelling.toLowerCase()] });
        else if (tagNode.kind === "tag" && compareCodes(`#${spelling}`, tagNode.label) < 0) tagNode.label = `#${spelling}`;
        graph.count(source, graph.slotOf(id), false, true);
      }
    }
  }

  let centre = -1;
  let centreId: string | undefined;
  if (query.local) {
    centreId = query.local.centre;
    if (!graph.node(centreId)) return { nodes: [], links: [], centreId };
    centre = graph.slotOf(centreId);
    keepNeighbourhood(graph, centre, localDepth(query.local.depth));
  }
  if (!query.showOrphans) dropOrphans(graph, centre);
  const search = compileGraphFilter(query.search ?? "");
  if (!search.isEmpty) {
    const { drafts, alive } = graph;
    for (let slot = 0; slot < drafts.length; slot += 1) {
      const node = drafts[slot];
      if (!alive[slot] || !node || slot === centre) continue;
      if (!search.matches({ title: node.label, path: node.path, tags: node.tags })) alive[slot] = false;
    }
  }
  return finish(graph, query, centreId);
}

function localDepth(depth: number | undefined): number {
  if (depth === undefined || !Number.isFinite(depth)) return 1;
  return Math.min(MAX_LOCAL_DEPTH, Math.max(1, Math.floor(depth)));
}

/** Keeps the nodes up to `depth` links from the centre, following links (to nodes or not) both ways. */
function keepNeighbourhood(graph: GraphDraft, centre: number, depth: number): void {
  const slots = graph.drafts.length;
  const { linkSource, linkTarget } = graph;
  // Both directions of every link, grouped by the slot they leave from.
  const starts = new Int32Array(slots + 1);
  for (let link = 0; link < linkSource.length; link += 1) {
    starts[linkSource[link]! + 1] += 1;
    starts[linkTarget[link]! + 1] += 1;
  }
  for (let slot = 0; slot < slots; slot += 1) starts[slot + 1] += starts[slot]!;
  const fill = starts.slice(0, slots);
  const neighbours = new Int32Array(linkSource.length * 2);
  for (let link = 0; link < linkSource.length; link += 1) {
    const a = linkSource[link]!;
    const b = linkTarget[link]!;
    neighbours[fill[a]++] = b;
    neighbours[fill[b]++] = a;
  }
  const reached = new Uint8Array(slots);
  reached[centre] = 1;
  let frontier = [centre];
  for (let round = 0; round < depth && frontier.length > 0; round += 1) {
    const next: number[] = [];
    for (const slot of frontier) {
      for (let at = starts[slot]!; at < starts[slot + 1]!; at += 1) {
        const other = neighbours[at]!;
        if (reached[other]) continue;
        reached[other] = 1;
        next.push(other);
      }
    }
    frontier = next;
  }
  const { alive } = graph;
  for (let slot = 0; slot < slots; slot += 1) if (!reached[slot]) alive[slot] = false;
}

function dropOrphans(graph: GraphDraft, centre: number): void {
  const { alive, linkSource, linkTarget } = graph;
  const linked = new Uint8Array(alive.length);
  for (let link = 0; link < linkSource.length; link += 1) {
    const source = linkSource[link]!;
    const target = linkTarget[link]!;
    if (source === target || !alive[source] || !alive[target]) continue;
    linked[source] = 1;
    linked[target] = 1;
  }
  for (let slot = 0; slot < alive.length; slot += 1) if (slot !== centre && !linked[slot]) alive[slot] = false;
}

/** Sorts `values[from, to)` by `key`, ascending. */
function sortSegment(values: Int32Array, from: number, to: number, key: Int32Array): void {
  if (to - from <= INSERTION_SORT_LIMIT) {
    for (let at = from + 1; at < to; at += 1) {
      const value = values[at]!;
      const order = key[value]!;
      let hole = at;
      while (hole > from && key[values[hole - 1]!]! > order) {
        values[hole] = values[hole - 1]!;
        hole -= 1;
      }
      values[hole] = value;
    }
    return;
  }
  values.subarray(from, to).sort((a, b) => key[a]! - key[b]!);
}

function finish(graph: GraphDraft, query: GraphQuery, centreId: string | undefined): GraphData {
  const { drafts, alive, linkSource, linkTarget, linkCount, linkEmbeds, linkTag } = graph;
  const ids: string[] = [];
  for (let slot = 0; slot < drafts.length; slot += 1) if (alive[slot]) ids.push(drafts[slot]!.id);
  // The default order of strings is their code units' order.
  ids.sort();
  const nodeCount = ids.length;
  // Per slot: its node's place in id order, or -1.
  const rank = new Int32Array(drafts.length).fill(-1);
  for (let index = 0; index < nodeCount; index += 1) rank[graph.slots.get(ids[index]!)!] = index;

  // The kept links grouped by their source's place, each group in its targets' order.
  const linkRank = new Int32Array(linkSource.length);
  const starts = new Int32Array(nodeCount + 1);
  for (let link = 0; link < linkSource.length; link += 1) {
    const source = rank[linkSource[link]!]!;
    const target = rank[linkTarget[link]!]!;
    linkRank[link] = target;
    if (source < 0 || target < 0 || source === target) continue;
    starts[source + 1] += 1;
  }
  for (let index = 0; index < nodeCount; index += 1) starts[index + 1] += starts[index]!;
  const fill = starts.slice(0, nodeCount);
  const ordered = new Int32Array(starts[nodeCount]!);
  for (let link = 0; link < linkSource.length; link += 1) {
    const source = rank[linkSource[link]!]!;
    const target = linkRank[link]!;
    if (source < 0 || target < 0 || source === target) continue;
    ordered[fill[source]++] = link;
  }
  for (let index = 0; index < nodeCount; index += 1) sortSegment(ordered, starts[index]!, starts[index + 1]!, linkRank);

  const inDegree = new Int32Array(nodeCount);
  const outDegree = new Int32Array(nodeCount);
  const mutual = new Int32Array(nodeCount);
  const graphLinks: GraphLink[] = new Array(ordered.length);
  for (let source = 0; source < nodeCount; source += 1) {
    const sourceId = ids[source]!;
    for (let at = starts[source]!; at < starts[source + 1]!; at += 1) {
      const link = ordered[at]!;
      const target = linkRank[link]!;
      outDegree[source] += 1;
      inDegree[target] += 1;
      // A link whose reverse also exists joins its source to a node it already counts.
      if (hasLink(ordered, starts[target]!, starts[target + 1]!, linkRank, source)) mutual[source] += 1;
      const count = linkCount[link]!;
      graphLinks[at] = {
        source: sourceId,
        target: ids[target]!,
        kind: linkTag[link] ? "tag" : linkEmbeds[link] === count ? "embed" : "link",
        count,
        thickness: THICKNESS[Math.min(count, MAX_COUNTED_LINKS)]!,
      };
    }
  }
  let largest = 0;
  for (const value of inDegree) if (value > largest) largest = value;

  const groups = query.colorGroups
    .map((group, index) => ({ index, color: group.color, filter: compileGraphFilter(group.query) }))
    .filter((group): group is { index: number; color: string; filter: GraphFilter } => !group.filter.isEmpty);

  const result: GraphNode[] = new Array(nodeCount);
  for (let index = 0; index < nodeCount; index += 1) {
    const id = ids[index]!;
    const draft = drafts[graph.slots.get(id)!]!;
    const into = inDegree[index]!;
    const size = largest === 0 || into === 0 ? MIN_SIZE : roundTo(MIN_SIZE + SIZE_RANGE * Math.sqrt(into / largest), 1);
    const node: { -readonly [K in keyof GraphNode]: GraphNode[K] } = {
      id,
      kind: draft.kind,
      label: draft.label,
      folder: draft.folder,
      tags: draft.tags,
      inDegree: into,
      outDegree: outDegree[index]!,
      degree: into + outDegree[index]! - mutual[index]!,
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

/** Whether the group `ordered[from, to)`, sorted by target place, holds a link to `target`. */
function hasLink(ordered: Int32Array, from: number, to: number, targetOf: Int32Array, target: number): boolean {
  let low = from;
  let high = to;
  while (low < high) {
    const middle = (low + high) >>> 1;
    const at = targetOf[ordered[middle]!]!;
    if (at === target) return true;
    if (at < target) low = middle + 1;
    else high = middle;
  }
  return false;
}
