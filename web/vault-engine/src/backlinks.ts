import { comparePathNames, compareCodeUnits } from "@corvane/shared-types";
import { findMentions, type NoteLink } from "@corvane/markdown";
import { yieldToEventLoop } from "./concurrency";
import { contextLine } from "./indexRecords";
import type { IndexStore } from "./indexStore";

/** One link of a note to the path asked about. */
export interface BacklinkMention {
  readonly link: Readonly<NoteLink>;
  readonly line: number;
  readonly context: string;
}

/** A note that links to the path asked about, with each of its links there. */
export interface Backlink {
  source: string;
  sourceTitle: string;
  mentions: BacklinkMention[];
}

/** A place where a note names another without linking to it. */
export interface UnlinkedMention {
  readonly source: string;
  readonly sourceTitle: string;
  readonly line: number;
  readonly start: number;
  readonly end: number;
  readonly context: string;
}

/** The mention scan stops here and answers what it found. */
export const UNLINKED_MENTION_CAP = 1000;
/** Sources scanned between two yields to the page. */
const MENTION_YIELD_EVERY = 50;
/** A title longer than this is no name people write in running text. */
const MENTION_TITLE_MAX = 80;
const MENTION_TERM_MIN = 2;

/** The notes linking to `path`, by source title and then source path. */
export function backlinksOf(store: IndexStore, path: string): Backlink[] {
  const backlinks: Backlink[] = [];
  for (const [source, indexes] of store.linkersOf(path)) {
    const entry = store.notes.get(source);
    if (!entry) continue;
    const mentions = indexes.map((index) => {
      const link = entry.record.links[index];
      return { link, line: link.line, context: contextLine(entry.content, link.start, link.end) };
    });
    backlinks.push({ source, sourceTitle: entry.record.title, mentions });
  }
  return backlinks.sort((a, b) => comparePathNames(a.sourceTitle, b.sourceTitle) || compareCodeUnits(a.source, b.source));
}

/**
 * Where other notes name the note at `path` (its stem, aliases or title) as
 * plain words; notes that already link to it are left out.
 */
export async function unlinkedMentionsOf(store: IndexStore, path: string): Promise<UnlinkedMention[]> {
  const note = store.notes.get(path);
  if (!note) return [];
  const { record } = note;
  const raw = [record.stem, ...record.aliases];
  if (record.title !== record.stem && record.title.length <= MENTION_TITLE_MAX) raw.push(record.title);
  const terms = raw.map((term) => term.trim()).filter((term) => term.length >= MENTION_TERM_MIN);
  if (terms.length === 0) return [];
  const linkers = store.linkersOf(path);
  const sources = store.search
    .sourcesContaining(terms.map((term) => term.toLowerCase()))
    .filter((source) => source !== path && !linkers.has(source));
  const mentions: UnlinkedMention[] = [];
  let scanned = 0;
  for (const source of sources) {
    if (scanned > 0 && scanned % MENTION_YIELD_EVERY === 0) await yieldToEventLoop();
    scanned++;
    const entry = store.notes.get(source);
    if (!entry) continue;
    for (const hit of findMentions(entry.content, terms)) {
      mentions.push({
        source,
        sourceTitle: entry.record.title,
        line: hit.line,
        start: hit.start,
        end: hit.end,
        context: contextLine(entry.content, hit.start, hit.end),
      });
      if (mentions.length >= UNLINKED_MENTION_CAP) return mentions;
    }
  }
  return mentions.sort((a, b) => compareCodeUnits(a.sourceTitle, b.sourceTitle) || a.line - b.line);
}
