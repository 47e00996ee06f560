import type { Backlink, BacklinkMention, UnlinkedMention } from "@corvane/vault-engine";
import { orderTitleSorted, sortSources, type BacklinkSort } from "./backlinkSorts";

/** Mention rows hold a snippet under their line number: this much taller than a plain row. */
export const MENTION_ROW_EXTRA = 16;
/** Note rows are this much taller than a plain row (rounded). */
export const NOTE_ROW_FACTOR = 1.2;

/** Which list of the backlinks panel a row belongs to. */
export type BacklinkSection = "linked" | "unlinked";

/** One row of the backlinks panel's list. */
export type BacklinkRow =
  | { kind: "section"; key: string; height: number; section: BacklinkSection; label: string; count: number | null; open: boolean }
  | { kind: "file"; key: string; height: number; section: BacklinkSection; source: string; title: string; count: number; collapsed: boolean }
  | { kind: "linked"; key: string; height: number; source: string; title: string; mention: BacklinkMention; occurrence: number }
  | { kind: "unlinked"; key: string; height: number; source: string; title: string; mention: UnlinkedMention; occurrence: number }
  | { kind: "note"; key: string; height: number; text: string };

/** What the rows are made from. */
export interface BacklinkRowsInput {
  /** The linking notes as `getBacklinks` gives them: by title, then by path. */
  readonly backlinks: readonly Backlink[];
  /** The last unlinked answer; null before the first one arrived. */
  readonly unlinked: readonly UnlinkedMention[] | null;
  /** An unlinked search is waiting or running. */
  readonly pending: boolean;
  readonly filter: string;
  readonly sort: BacklinkSort;
  readonly linkedOpen: boolean;
  readonly unlinkedOpen: boolean;
  /** Keys of collapsed file rows ("l:" or "u:" and the source path). */
  readonly collapsed: ReadonlySet<string>;
  readonly mtimeOf: (path: string) => number;
  readonly rowHeight: number;
}

interface SourceGroup<M> {
  source: string;
  sourceTitle: string;
  count: number;
  mentions: readonly M[];
}

/** The linked sources the filter keeps: whole when the title or path matches, else only matching mentions. */
export function filterBacklinks(backlinks: readonly Backlink[], filter: string): SourceGroup<BacklinkMention>[] {
  const needle = filter.trim().toLowerCase();
  const groups: SourceGroup<BacklinkMention>[] = [];
  for (const backlink of backlinks) {
    const whole = needle === "" || backlink.sourceTitle.toLowerCase().includes(needle) || backlink.source.toLowerCase().includes(needle);
    const mentions = whole ? backlink.mentions : backlink.mentions.filter((mention) => mention.context.toLowerCase().includes(needle));
    if (mentions.length > 0) groups.push({ source: backlink.source, sourceTitle: backlink.sourceTitle, count: mentions.length, mentions });
  }
  return groups;
}

/** The unlinked mentions the filter keeps, grouped by source in the order first met. */
export function groupUnlinked(mentions: readonly UnlinkedMention[], filter: string): SourceGroup<UnlinkedMention>[] {
  const needle = filter.trim().toLowerCase();
  const groups = new Map<string, SourceGroup<UnlinkedMention> & { mentions: UnlinkedMention[] }>();
  for (const mention of mentions) {
    const keep =
      needle === "" ||
      mention.sourceTitle.toLowerCase().includes(needle) ||
      mention.source.toLowerCase().includes(needle) ||
      mention.context.toLowerCase().includes(needle);
    if (!keep) continue;
    let group = groups.get(mention.source);
    if (!group) {
      group = { source: mention.source, sourceTitle: mention.sourceTitle, count: 0, mentions: [] };
      groups.set(mention.source, group);
    }
    group.mentions.push(mention);
    group.count += 1;
  }
  return [...groups.values()];
}

/** The rows of the backlinks panel: both sections with their file and mention rows. */
export function backlinkRows(input: BacklinkRowsInput): BacklinkRow[] {
  const plain = input.rowHeight;
  const mentionHeight = plain + MENTION_ROW_EXTRA;
  const noteHeight = Math.round(plain * NOTE_ROW_FACTOR);
  const filtering = input.filter.trim() !== "";
  const rows: BacklinkRow[] = [];

  const linked = orderTitleSorted(filterBacklinks(input.backlinks, input.filter), input.sort, input.mtimeOf);
  rows.push({ kind: "section", key: "s:linked", height: plain, section: "linked", label: "Linked mentions", count: linked.length, open: input.linkedOpen });
  if (input.linkedOpen) {
    if (linked.length === 0) {
      rows.push({ kind: "note", key: "n:linked", height: noteHeight, text: filtering ? "No linked mentions match the filter." : "No backlinks found." });
    }
    for (const group of linked) {
      const key = "l:" + group.source;
      const collapsed = input.collapsed.has(key);
      rows.push({ kind: "file", key, height: plain, section: "linked", source: group.source, title: group.sourceTitle, count: group.count, collapsed });
      if (collapsed) continue;
      const { mentions } = group;
      for (let index = 0; index < mentions.length; index += 1) {
        const mention = mentions[index]!;
        let occurrence = 0;
        for (let earlier = 0; earlier < index; earlier += 1) {
          const other = mentions[earlier]!;
          if (other.line === mention.line && other.link.raw === mention.link.raw) occurrence += 1;
        }
        rows.push({ kind: "linked", key: `${key}#${index}`, height: mentionHeight, source: group.source, title: group.sourceTitle, mention, occurrence });
      }
    }
  }

  const unlinked = input.unlinked === null ? null : sortSources(groupUnlinked(input.unlinked, input.filter), input.sort, input.mtimeOf);
  rows.push({
    kind: "section",
    key: "s:unlinked",
    height: plain,
    section: "unlinked",
    label: "Unlinked mentions",
    count: input.pending || unlinked === null ? null : unlinked.length,
    open: input.unlinkedOpen,
  });
  if (input.unlinkedOpen) {
    if (unlinked === null) {
      rows.push({ kind: "note", key: "n:unlinked", height: noteHeight, text: "Looking for mentions…" });
    } else if (unlinked.length === 0) {
      rows.push({ kind: "note", key: "n:unlinked", height: noteHeight, text: filtering ? "No unlinked mentions match the filter." : "No unlinked mentions." });
    }
    for (const group of unlinked ?? []) {
      const key = "u:" + group.source;
      const collapsed = input.collapsed.has(key);
      rows.push({ kind: "file", key, height: plain, section: "unlinked", source: group.source, title: group.sourceTitle, count: group.count, collapsed });
      if (collapsed) continue;
      group.mentions.forEach((mention, index) => {
        let occurrence = 0;
        for (let earlier = 0; earlier < index; earlier += 1) if (group.mentions[earlier]!.line === mention.line) occurrence += 1;
        rows.push({ kind: "unlinked", key: `${key}#${mention.start}`, height: mentionHeight, source: group.source, title: group.sourceTitle, mention, occurrence });
      });
    }
  }
  return rows;
}
