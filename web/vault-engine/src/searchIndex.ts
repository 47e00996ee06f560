import type { MatchRange } from "@corvane/shared-types";
import { collectPositiveLeaves, parseSearchQuery, type QueryNode } from "./searchQuery";
import { escapeRegExp, lineAt, lineStarts, patternsHit, rangesIn, shapeSnippet } from "./searchText";
import type { SearchOptions as SearchOptionsOfLibrary } from "minisearch";
import { SearchLibrary, holdsTermSeparator, occurrences } from "./searchLibrary";
import { SlotScores } from "./slotScores";
import { SlotTexts } from "./slotTexts";
import type { TermPostings } from "./termPostings";
import { TitleOrder, compareTitles, type Titled } from "./titleOrder";
import { mayHold, trigramBits, trigramSignature } from "./trigramFilter";

/** What the search index is given of a note. */
export interface SearchSource {
  path: string;
  name: string;
  title: string;
  aliases: readonly string[];
  tags: readonly string[];
  headings: readonly { text: string; line: number }[];
  frontmatter: Record<string, unknown>;
  content: string;
  bodyStart: number;
  bodyStartLine: number;
  /**
   * The content's first `length` characters (all of it when shorter), when the
   * source can give them without making the whole content.
   */
  contentHead?(length: number): string;
}

/** Options of a search. */
export interface SearchOptions {
  /** Hits answered, 1 to 1000 (default 50). */
  limit?: number;
  caseSensitive?: boolean;
  /** Search only this note. */
  scopeFile?: string;
  /** Only notes at or under this folder; empty means everywhere. */
  scopeFolder?: string;
  /** Lines of context around each matching line (default 0). */
  contextLines?: number;
  /**
   * Each hit's `matches` are built when first read rather than with the search,
   * and the hit tells their fields at once (`matchFields`): for a caller that
   * shows the snippets of a few hits only.
   */
  matchesOnDemand?: boolean;
}

/** Where a match of a hit was found. */
export type SearchMatchField = "title" | "alias" | "path" | "tag" | "property" | "content";

/** One highlighted place of a hit. */
export interface SearchMatch {
  readonly field: SearchMatchField;
  /** 0-based line, for "property" and "content". */
  readonly line?: number;
  readonly snippet: string;
  readonly ranges: readonly MatchRange[];
}

/** One note found by a search. */
export interface SearchHit {
  readonly path: string;
  readonly title: string;
  readonly score: number;
  readonly matches: readonly SearchMatch[];
  /** The field of each of `matches`, in order; given by a search with `matchesOnDemand`. */
  readonly matchFields?: readonly SearchMatchField[];
}

/** A hit whose matches are built when first read. */
class HitOnDemand implements SearchHit {
  #matches: readonly SearchMatch[] | null = null;

  constructor(
    readonly path: string,
    readonly title: string,
    readonly score: number,
    readonly matchFields: readonly SearchMatchField[],
    private readonly build: () => readonly SearchMatch[],
  ) {}

  get matches(): readonly SearchMatch[] {
    return (this.#matches ??= this.build());
  }
}

class SearchEntry implements Titled {
  readonly title: string;
  /**
   * The source's path, tags and frontmatter, held here as well: every search
   * reads them for every note, and a source may read them through several
   * objects.
   */
  readonly path: string;
  readonly tags: readonly string[];
  readonly frontmatter: Record<string, unknown>;
  readonly lpath: string;
  readonly ltitle: string;
  readonly lmeta: string;
  /** The aliases in lower case. */
  readonly laliases: readonly string[];
  /** The content before the body (the frontmatter) in lower case. */
  readonly lfront: string;
  /**
   * Whether no word of the library's can run across the body's start, so that
   * a word's occurrences in the content are those in `lfront` and those the
   * library's postings count in the body.
   */
  readonly bodySplitsClean: boolean;
  /** The library's number for the note while the library holds it, else −1. */
  shortId = -1;
  // The rest is made on first need. Every entry holds every field from the
  // start: entries of one shape keep reading them across the vault fast.
  /** The source's content, taken when first read (a note's text may wait to be decoded until then). */
  private text: string | undefined = undefined;
  /** Lower-case content. */
  lcCache: string | undefined = undefined;
  lcAligned = false;
  /** The trigram signature of the lower-case content. */
  grams: Uint32Array | undefined = undefined;
  lines: number[] | undefined = undefined;
  sections: [start: number, end: number][] | undefined = undefined;
  /** The title's place in locale order among the ranked titles (equal titles share one). */
  titleRank = 0;
  /** Whether `titleRank` is current (see `TitleOrder`). */
  ranked = false;

  constructor(
    readonly id: number,
    readonly src: SearchSource,
    /** The entry's place among the index's entries (reused once the entry is gone). */
    readonly slot: number,
  ) {
    this.title = src.title;
    this.path = src.path;
    this.tags = src.tags;
    this.frontmatter = src.frontmatter;
    this.lpath = src.path.toLowerCase();
    this.ltitle = src.title.toLowerCase();
    this.lmeta = [...src.aliases, ...src.tags].join("\n").toLowerCase();
    this.laliases = src.aliases.map((alias) => alias.toLowerCase());
    const bodyStart = src.bodyStart;
    // Only the text up to the body's first character is needed here.
    const head = src.contentHead ? src.contentHead(bodyStart + 1) : src.content.slice(0, bodyStart + 1);
    this.lfront = bodyStart > 0 ? head.slice(0, bodyStart).toLowerCase() : "";
    this.bodySplitsClean = splitsAt(head, bodyStart);
  }

  get content(): string {
    return (this.text ??= this.src.content);
  }
}

const DEFAULT_LIMIT = 50;
const MAX_LIMIT = 1000;
/** Terms shorter than this are scored by the engine alone. */
const LIBRARY_MIN_TERM = 3;
/** A term matching more entries than this keeps the engine's own scores. */
const LIBRARY_MAX_HITS = 400;
/** Terms this long that match nothing are retried with fuzzy matching. */
const FUZZY_MIN_TERM = 5;
const FUZZY_DISTANCE = 0.2;
const MAX_REGEX_SOURCE = 500;
const MAX_MATCH_LINES = 16;
const MAX_LINE_MATCHES = 8;
const FALLBACK_LINE_LENGTH = 160;
const OCCURRENCE_CAP = 5;
/**
 * A search first ranks this many waiting titles at most (each costs a few
 * comparisons); more are ranked in the background.
 */
const RANK_AT_SEARCH = 256;
/** Title comparisons of the background ranking per note of a library slice. */
const TITLE_COMPARISONS_PER_NOTE = 512;
/** A search first hands this many waiting notes to the library at most; more keep filling in the background. */
const SEARCH_FLUSH_LIMIT = 500;
/** The tokens of a note filed in (or taken out of) the library that count as one note of the background fill's budget. */
const LIBRARY_TOKENS_PER_NOTE = 4096;

const LEAF_COST: Record<QueryNode["t"], number> = {
  path: 1,
  file: 1,
  tag: 1,
  prop: 1,
  term: 2,
  phrase: 3,
  content: 4,
  section: 4,
  regex: 5,
  and: 6,
  or: 6,
  not: 9,
};

const BOOST = { title: 8, aliases: 6, path: 4, tags: 3, headings: 2.5, props: 1.5, body: 1 };

/** What a term found in each part of a note adds to the leaf's base score. */
const TEXT_SCORE = { title: 6, path: 3, aliasesOrTags: 2 } as const;
/** Each further occurrence of a term in the text adds this much. */
const OCCURRENCE_SCORE = 0.25;
/** Bonuses of a hit whose title starts with, or holds, a query word, or whose alias holds one. */
const TITLE_BONUS = { startsWith: 14, includes: 10, alias: 8 } as const;
/** Library and misspelling matches count half of an exact one. */
const NEAR_MATCH_FACTOR = 0.5;
/**
 * Reading a posting costs about this fraction of scanning a note for a word:
 * a word's postings answer for the candidates when they are fewer than the
 * candidates times this.
 */
const POSTINGS_PER_SCAN = 32;
/**
 * Letters whose lower case depends on the letters around them (the final
 * sigma) and lone halves of characters beyond 16 bits: words holding them are
 * looked for in the text itself, where lower-casing a note whole and word by
 * word could differ.
 */
const CONTEXT_CASED = /[\u03a3\u03c2\u03c3\ud800-\udfff]/;
/**
 * A word is looked for in the joined texts of all notes (`SlotTexts`) when the
 * candidates are at least this share of the notes (as a divisor); fewer are
 * looked at one by one.
 */
const COLUMN_SHARE = 4;

/** Where a word stands in a note's title: not at all, inside, or at its start. */
const enum TitleHit {
  None = 0,
  Inside = 1,
  Start = 2,
}

/** Which of a note's short texts hold a word, by slot, found in the joined texts of all notes. */
interface WordHits {
  title: Uint8Array;
  path: Uint8Array;
  meta: Uint8Array;
  /** Null when the word holds a line feed (aliases are joined by them). */
  alias: Uint8Array | null;
  /** Occurrences in the frontmatter, made on first need. */
  front: Float64Array | null;
}
/** The headings' texts, one a line, made without a list of them. */
function headingsText(headings: readonly { readonly text: string }[]): string {
  let text = headings.length > 0 ? headings[0]!.text : "";
  for (let i = 1; i < headings.length; i++) text += "\n" + headings[i]!.text;
  return text;
}

/** A note as the library holds it: the same text when it is added and when it is taken out again. */
function libraryDocument(entry: SearchEntry): Record<string, unknown> {
  const src = entry.src;
  return {
    id: entry.id,
    title: src.title,
    aliases: src.aliases.join("\n"),
    tags: src.tags.join(" "),
    path: src.path,
    headings: headingsText(src.headings),
    props: propsText(src.frontmatter),
    body: bodyOf(entry),
  };
}

function lowerContent(entry: SearchEntry): string {
  if (entry.lcCache === undefined) {
    entry.lcCache = entry.content.toLowerCase();
    entry.lcAligned = entry.lcCache.length === entry.content.length;
  }
  return entry.lcCache;
}

/** Whether the lower-case content may hold a word with these trigram bits (none: too short to tell). */
function mayContain(entry: SearchEntry, bits: Uint16Array | null): boolean {
  if (bits === null) return true;
  entry.grams ??= trigramSignature(lowerContent(entry));
  return mayHold(entry.grams, bits);
}

/** Letters a regular expression's matches must begin with, for them to be looked for first. */
const LITERAL_MIN = 3;

/**
 * The plain ASCII letters and digits every match of a regular expression
 * begins with, in lower case, when its source shows them plainly (no
 * alternative anywhere, no Unicode mode, whose letter-case folding reaches
 * beyond ASCII); null otherwise or when fewer than three.
 */
function leadingLiteral(source: string, flags: string): string | null {
  if (flags.includes("u") || flags.includes("v") || source.includes("|")) return null;
  const run = /^[A-Za-z0-9]*/.exec(source)![0];
  const next = source[run.length];
  // A quantifier after the run makes its last letter optional or repeated.
  const literal = next !== undefined && "?*+{".includes(next) ? run.slice(0, -1) : run;
  return literal.length >= LITERAL_MIN ? literal.toLowerCase() : null;
}

/** The lower-case words a text must hold to pass `testText` of a node (its terms and phrases, through `and`). */
function requiredWords(node: QueryNode): string[] {
  if (node.t === "term" || node.t === "phrase") return [node.text.toLowerCase()];
  if (node.t === "and") return node.items.flatMap(requiredWords);
  return [];
}

/** The text-score of a needle found `count` times in a note's content. */
function occurrenceScore(count: number, base: number): number {
  return count === 0 ? 0 : base + OCCURRENCE_SCORE * (Math.min(count, OCCURRENCE_CAP) - 1);
}

/** Whether the library's tokenizer splits a text at its `at`-th character (true at either end). */
function splitsAt(text: string, at: number): boolean {
  return at <= 0 || at >= text.length || holdsTermSeparator(text[at - 1]) || holdsTermSeparator(text[at]);
}

function bodyOf(entry: SearchEntry): string {
  return entry.content.slice(entry.src.bodyStart);
}

function linesOf(entry: SearchEntry): number[] {
  if (!entry.lines) entry.lines = lineStarts(entry.content);
  return entry.lines;
}

function sectionsOf(entry: SearchEntry): [number, number][] {
  if (!entry.sections) {
    const starts = linesOf(entry);
    const cuts = [0];
    for (const heading of entry.src.headings) {
      const offset = starts[heading.line];
      if (offset !== undefined && offset > cuts[cuts.length - 1]) cuts.push(offset);
    }
    cuts.push(entry.content.length);
    entry.sections = [];
    for (let i = 0; i + 1 < cuts.length; i++) entry.sections.push([cuts[i], cuts[i + 1]]);
  }
  return entry.sections;
}

function isoDate(date: Date): string {
  return Number.isFinite(date.getTime()) ? date.toISOString().slice(0, 10) : "";
}

function flattenValue(value: unknown, out: string[]): void {
  if (value === null || value === undefined) return;
  if (Array.isArray(value)) {
    for (const item of value) flattenValue(item, out);
  } else if (value instanceof Date) {
    out.push(isoDate(value));
  } else if (typeof value === "object") {
    // By key rather than by entry: a pair for every key of every note was garbage the background fill made by the megabyte.
    const record = value as Record<string, unknown>;
    for (const key of Object.keys(record)) {
      out.push(key);
      flattenValue(record[key], out);
    }
  } else {
    out.push(String(value));
  }
}

/** The frontmatter as one searchable text: each key and its flattened value. */
export function propsText(frontmatter: Record<string, unknown>): string {
  const out: string[] = [];
  flattenValue(frontmatter, out);
  return out.join(" ");
}

function elementText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (value instanceof Date) return isoDate(value);
  return String(value);
}

const NUMERIC_TEST = /^(>=|<=|>|<)\s*(-?\d+(?:\.\d+)?)$/;
const NUMERIC_TEXT = /^-?\d+(?:\.\d+)?$/;

/**
 * Whether a note's frontmatter passes a property test: the key (any letter
 * case) present, and, with a value, one element equal to it or passing its
 * numeric comparison.
 */
export function matchProperty(
  frontmatter: Record<string, unknown>,
  key: string,
  value: string | undefined,
  caseSensitive: boolean,
): boolean {
  return propertyTest(key, value, caseSensitive)(frontmatter);
}

/** `matchProperty` for one key and value, made once for testing many notes. */
function propertyTest(key: string, value: string | undefined, caseSensitive: boolean): (frontmatter: Record<string, unknown>) => boolean {
  const lowerKey = key.toLowerCase();
  const numeric = value === undefined ? null : NUMERIC_TEST.exec(value);
  const limit = numeric === null ? 0 : Number(numeric[2]);
  const wanted = value === undefined || caseSensitive ? value : value.toLowerCase();
  const passes = (element: unknown): boolean => {
    if (numeric === null) {
      const text = elementText(element);
      return (caseSensitive ? text : text.toLowerCase()) === wanted;
    }
    let number: number;
    if (typeof element === "number" && Number.isFinite(element)) number = element;
    else if (typeof element === "string" && NUMERIC_TEXT.test(element.trim())) number = Number(element.trim());
    else return false;
    switch (numeric[1]) {
      case ">":
        return number > limit;
      case "<":
        return number < limit;
      case ">=":
        return number >= limit;
      default:
        return number <= limit;
    }
  };
  return (frontmatter) => {
    let found: string | undefined;
    for (const candidate in frontmatter) {
      if (Object.hasOwn(frontmatter, candidate) && (candidate === lowerKey || candidate.toLowerCase() === lowerKey)) {
        found = candidate;
        break;
      }
    }
    if (found === undefined) return false;
    if (value === undefined) return true;
    const raw = frontmatter[found];
    if (!Array.isArray(raw)) return passes(raw);
    for (const element of raw) if (passes(element)) return true;
    return false;
  };
}

function compileRegex(source: string, flags: string, caseSensitive: boolean, global: boolean): RegExp | null {
  if (source.length > MAX_REGEX_SOURCE) return null;
  let all = flags;
  if (!caseSensitive && !all.includes("i")) all += "i";
  if (global) all += "g";
  try {
    return new RegExp(source, all);
  } catch {
    return null;
  }
}

type Scores = SlotScores<SearchEntry>;

/** One search's state: its options and the library answers it already asked for. */
class Evaluation {
  /** Library answers by term, each for the entry ids it was asked about (null: all). */
  private readonly libraryCache = new Map<string, { only: Set<number> | null; scores: Map<number, number> }>();
  private readonly regexCache = new Map<string, RegExp | null>();
  private readonly bitsCache = new Map<string, Uint16Array | null>();
  private readonly hitsCache = new Map<string, WordHits>();
  /** The scores whose matched entries a list of candidates is (the survivors of an `and`). */
  private readonly members = new WeakMap<SearchEntry[], Scores>();

  constructor(
    private readonly index: SearchIndex,
    private readonly caseSensitive: boolean,
  ) {}

  private empty(): Scores {
    return new SlotScores(this.index.slotCount);
  }

  /**
   * Which notes' short texts hold a lower-case word, found in the joined texts
   * of all notes, when that is the cheaper way for `count` candidates; else null.
   */
  wordHits(word: string, count: number): WordHits | null {
    if (this.caseSensitive || count * COLUMN_SHARE < this.index.slotCount || !SlotTexts.canFind(word)) return null;
    let hits = this.hitsCache.get(word);
    if (hits === undefined) {
      const slots = this.index.slotCount;
      const columns = this.index.columns;
      const title = new Uint8Array(slots);
      columns.title.scan(word, (slot, at) => {
        if (at === 0) title[slot] = TitleHit.Start;
        else if (title[slot] === TitleHit.None) title[slot] = TitleHit.Inside;
      });
      const path = new Uint8Array(slots);
      columns.path.scan(word, (slot) => (path[slot] = 1));
      const meta = new Uint8Array(slots);
      columns.meta.scan(word, (slot) => (meta[slot] = 1));
      let alias: Uint8Array | null = null;
      if (!word.includes("\n")) {
        const found = (alias = new Uint8Array(slots));
        columns.aliases.scan(word, (slot) => (found[slot] = 1));
      }
      hits = { title, path, meta, alias, front: null };
      this.hitsCache.set(word, hits);
    }
    return hits;
  }

  /**
   * The candidates whose content may pass `testText` of the node: those
   * holding every word the node requires, as far as the library's postings
   * tell which notes hold a word (others stay).
   */
  private holdingAll(node: QueryNode, candidates: SearchEntry[]): SearchEntry[] {
    if (this.caseSensitive) return candidates;
    let survivors = candidates;
    for (const word of requiredWords(node)) {
      const mayHold = this.contentMayHold(word, survivors.length);
      if (mayHold !== null) survivors = survivors.filter(mayHold);
    }
    return survivors;
  }

  /**
   * Whether a note's lower-case content may hold a lower-case word: false
   * only for notes the library's postings (and the frontmatter) tell do not;
   * null when the postings cannot tell for `count` candidates.
   */
  private contentMayHold(word: string, count: number): ((entry: SearchEntry) => boolean) | null {
    const bodyCounts = this.index.bodyCounts(word, count * POSTINGS_PER_SCAN);
    if (bodyCounts === null) return null;
    const hits = this.wordHits(word, count);
    const front = hits === null ? null : this.frontCounts(word, hits);
    const counted = this.index.countedSlots;
    return (entry) => {
      const slot = entry.slot;
      if (counted[slot] !== 1 || bodyCounts[slot] > 0) return true;
      return front !== null ? front[slot] > 0 : entry.lfront.includes(word);
    };
  }

  /** A word's occurrences in each note's frontmatter, by slot. */
  private frontCounts(word: string, hits: WordHits): Float64Array {
    if (hits.front === null) {
      const front = (hits.front = new Float64Array(this.index.slotCount));
      this.index.columns.front.scan(word, (slot) => front[slot]++);
    }
    return hits.front;
  }

  evaluate(node: QueryNode, candidates: SearchEntry[]): Scores {
    switch (node.t) {
      case "and":
        return this.and(node.items, candidates);
      case "or": {
        const result = this.empty();
        for (const item of node.items) {
          const scores = this.evaluate(item, candidates);
          for (const entry of scores.items) {
            const score = scores.scoreOf(entry);
            const previous = result.scoreOf(entry);
            if (Number.isNaN(previous) || score > previous) result.set(entry, score);
          }
        }
        return result;
      }
      case "not": {
        const matched = this.evaluate(node.item, candidates);
        const result = this.empty();
        for (const entry of candidates) if (!matched.has(entry)) result.set(entry, 0);
        return result;
      }
      case "path":
        return this.filter(candidates, 2, (entry) => this.contains(entry.path, entry.lpath, node.text));
      case "file":
        // The name's lower-case form is the end of the path's (same length for the common case); rare enough to make here.
        return this.filter(candidates, 3, (entry) => this.contains(entry.src.name, entry.src.name.toLowerCase(), node.text));
      case "tag": {
        const tag = node.text.replace(/^#+/, "").toLowerCase();
        if (tag === "") return this.empty();
        const under = tag + "/";
        const test = (entry: SearchEntry) => {
          for (const own of entry.tags) if (own === tag || own.startsWith(under)) return true;
          return false;
        };
        if (candidates.length * COLUMN_SHARE < this.index.slotCount || !SlotTexts.canFind(tag)) return this.filter(candidates, 2, test);
        // Notes whose tags may match, found in the joined tags of all notes, then tested one by one.
        const possible = new Uint8Array(this.index.slotCount);
        const columns = this.index.columns;
        columns.tags.scan("\n" + tag + "\n", (slot) => (possible[slot] = 1));
        columns.tags.scan("\n" + under, (slot) => (possible[slot] = 1));
        const result = this.empty();
        if (candidates === this.index.allEntries()) {
          // A hit is a tag's whole text or its start, unless some tag of the note holds a line feed.
          const broken = this.index.tagsWithBreaks;
          for (let slot = 0; slot < possible.length; slot++) {
            const entry = possible[slot] === 1 ? this.index.entryAt(slot) : undefined;
            if (entry !== undefined && (broken[slot] !== 1 || test(entry))) result.setAt(slot, entry, 2);
          }
        } else {
          for (const entry of candidates) if (possible[entry.slot] === 1 && test(entry)) result.set(entry, 2);
        }
        return result;
      }
      case "prop": {
        const test = propertyTest(node.key, node.value, this.caseSensitive);
        return this.filter(candidates, 2, (entry) => test(entry.frontmatter));
      }
      case "regex": {
        const regex = this.regex(node.source, node.flags);
        if (!regex) return this.empty();
        // Contents that cannot hold the letters every match begins with are not run through the expression.
        const literal = leadingLiteral(node.source, node.flags);
        const mayHold = literal === null ? null : this.contentMayHold(literal, candidates.length);
        return this.filter(
          candidates,
          2,
          (entry) =>
            ((mayHold === null || mayHold(entry)) && regex.test(entry.content)) ||
            regex.test(entry.path) ||
            regex.test(entry.src.title),
        );
      }
      case "content":
        return this.filter(this.holdingAll(node.node, candidates), 2, (entry) => this.testText(node.node, entry, 0, entry.content.length));
      case "section":
        return this.filter(this.holdingAll(node.node, candidates), 2, (entry) =>
          sectionsOf(entry).some(([start, end]) => this.testText(node.node, entry, start, end)),
        );
      case "term":
      case "phrase":
        return this.textLeaf(node.text, node.t === "phrase" ? 3 : 1, node.t === "term", candidates);
    }
  }

  private and(items: QueryNode[], candidates: SearchEntry[]): Scores {
    const ordered = [...items].sort((a, b) => LEAF_COST[a.t] - LEAF_COST[b.t]);
    let scores: Scores | null = null;
    let survivors = candidates;
    for (const item of ordered) {
      const result = this.evaluate(item, survivors);
      // Every entry of the result survived the items before: its score adds to theirs.
      if (scores !== null) {
        const slots = result.itemSlots;
        for (let i = 0; i < slots.length; i++) result.setAt(slots[i], result.items[i], result.scoreAt(slots[i]) + scores.scoreAt(slots[i]));
      }
      scores = result;
      if (scores.size === 0) return scores;
      survivors = scores.items;
      this.members.set(survivors, scores);
    }
    return scores ?? this.empty();
  }

  private filter(candidates: SearchEntry[], score: number, test: (entry: SearchEntry) => boolean): Scores {
    const result = this.empty();
    for (const entry of candidates) if (test(entry)) result.set(entry, score);
    return result;
  }

  private contains(text: string, lower: string, needle: string): boolean {
    return this.caseSensitive ? text.includes(needle) : lower.includes(needle.toLowerCase());
  }

  private regex(source: string, flags: string): RegExp | null {
    const key = flags + "/" + source;
    if (!this.regexCache.has(key)) this.regexCache.set(key, compileRegex(source, flags, this.caseSensitive, false));
    return this.regexCache.get(key)!;
  }

  /** Tests a content or section value against part of a note's text. */
  private testText(node: QueryNode, entry: SearchEntry, start: number, end: number): boolean {
    switch (node.t) {
      case "term":
      case "phrase": {
        if (this.caseSensitive) return entry.content.slice(start, end).includes(node.text);
        const lc = lowerContent(entry);
        const needle = node.text.toLowerCase();
        if (entry.lcAligned) {
          if (!mayContain(entry, this.trigramBitsOf(needle))) return false;
          const at = lc.indexOf(needle, start);
          return at >= 0 && at + needle.length <= end;
        }
        return entry.content.slice(start, end).toLowerCase().includes(needle);
      }
      case "regex": {
        const regex = this.regex(node.source, node.flags);
        return regex !== null && regex.test(entry.content.slice(start, end));
      }
      case "and":
        return node.items.every((item) => this.testText(item, entry, start, end));
      case "or":
        return node.items.some((item) => this.testText(item, entry, start, end));
      case "not":
        return !this.testText(node.item, entry, start, end);
      default:
        return false;
    }
  }

  /**
   * The scores of a query that is a single word or phrase the library is not
   * asked about, when at least `limit` candidates hold it in their title, path,
   * aliases or tags: any of them outranks every note holding it in its content
   * only (at most base + 1, with no title or alias bonus), so those are not
   * scored. Null when the query is another or fewer notes hold it so.
   */
  shortTextFirst(node: QueryNode, candidates: SearchEntry[], limit: number): Scores | null {
    if (node.t !== "term" && node.t !== "phrase") return null;
    if (node.t === "term" && !this.caseSensitive && node.text.length >= LIBRARY_MIN_TERM) return null;
    if (candidates.length <= limit) return null;
    const base = node.t === "phrase" ? 3 : 1;
    const needle = this.caseSensitive ? node.text : node.text.toLowerCase();
    const hits = this.wordHits(needle, candidates.length);
    const result = this.empty();
    for (const entry of candidates) {
      let score = 0;
      if (hits !== null) {
        const slot = entry.slot;
        if (hits.title[slot] !== TitleHit.None) score = TEXT_SCORE.title + base;
        else if (hits.path[slot] !== 0) score = TEXT_SCORE.path + base;
        else if (hits.meta[slot] !== 0) score = TEXT_SCORE.aliasesOrTags + base;
      } else {
        score = this.shortTextScore(entry, needle, base);
      }
      if (score > 0) result.set(entry, score);
    }
    return result.size >= limit ? result : null;
  }

  /** The text-score of an entry for a needle in its title, path, aliases or tags (0 when in none). */
  private shortTextScore(entry: SearchEntry, needle: string, base: number): number {
    const cs = this.caseSensitive;
    if ((cs ? entry.src.title : entry.ltitle).includes(needle)) return TEXT_SCORE.title + base;
    if ((cs ? entry.path : entry.lpath).includes(needle)) return TEXT_SCORE.path + base;
    const meta = cs ? [...entry.src.aliases, ...entry.tags].join("\n") : entry.lmeta;
    return meta.includes(needle) ? TEXT_SCORE.aliasesOrTags + base : 0;
  }

  private textLeaf(text: string, base: number, isTerm: boolean, candidates: SearchEntry[]): Scores {
    const result = this.empty();
    const needle = this.caseSensitive ? text : text.toLowerCase();
    const bits = this.caseSensitive ? null : this.trigramBitsOf(needle);
    const bodyCounts = this.caseSensitive ? null : this.index.bodyCounts(needle, candidates.length * POSTINGS_PER_SCAN);
    const hits = this.wordHits(needle, candidates.length);
    const members = candidates === this.index.allEntries() ? null : this.members.get(candidates);
    if (hits !== null && bodyCounts !== null && members !== undefined) {
      // Most notes are candidates: walk the slots, touching only the candidates that hold the needle.
      const front = this.frontCounts(needle, hits);
      const counted = this.index.countedSlots;
      for (let slot = 0; slot < bodyCounts.length; slot++) {
        if (members !== null && !members.hasSlot(slot)) continue;
        let score = 0;
        if (hits.title[slot] !== TitleHit.None) score = TEXT_SCORE.title + base;
        else if (hits.path[slot] !== 0) score = TEXT_SCORE.path + base;
        else if (hits.meta[slot] !== 0) score = TEXT_SCORE.aliasesOrTags + base;
        else if (counted[slot] === 1) score = occurrenceScore(bodyCounts[slot] + front[slot], base);
        else {
          const entry = this.index.entryAt(slot);
          if (entry !== undefined) score = this.contentScore(entry, needle, base, bits);
        }
        if (score > 0) result.setAt(slot, this.index.entryAt(slot)!, score);
      }
    } else if (hits !== null) {
      const front = bodyCounts === null ? null : this.frontCounts(needle, hits);
      for (const entry of candidates) {
        const slot = entry.slot;
        let score: number;
        if (hits.title[slot] !== TitleHit.None) score = TEXT_SCORE.title + base;
        else if (hits.path[slot] !== 0) score = TEXT_SCORE.path + base;
        else if (hits.meta[slot] !== 0) score = TEXT_SCORE.aliasesOrTags + base;
        else if (front !== null && bodyCounts !== null && entry.bodySplitsClean && entry.shortId >= 0) {
          score = occurrenceScore(bodyCounts[slot] + front[slot], base);
        } else score = this.contentScore(entry, needle, base, bits);
        if (score > 0) result.set(entry, score);
      }
    } else {
      for (const entry of candidates) {
        const score = this.textScore(entry, needle, base, bits, bodyCounts);
        if (score > 0) result.set(entry, score);
      }
    }
    if (!isTerm || this.caseSensitive || text.length < LIBRARY_MIN_TERM) return result;
    if (result.size >= 1 && result.size <= LIBRARY_MAX_HITS) {
      const library = this.library(text, false, new Set(result.items.map((entry) => entry.id)));
      for (const entry of result.items) {
        const libraryScore = library.get(entry.id);
        if (libraryScore !== undefined && libraryScore > result.scoreOf(entry)) result.set(entry, libraryScore);
      }
    } else if (result.size === 0 && text.length >= FUZZY_MIN_TERM) {
      const library = this.library(text, true, null);
      if (library.size > 0) {
        for (const entry of candidates) {
          const libraryScore = library.get(entry.id);
          if (libraryScore !== undefined) result.set(entry, libraryScore * NEAR_MATCH_FACTOR);
        }
      }
    }
    return result;
  }

  /** A lower-case needle's trigram bits, made once per search. */
  private trigramBitsOf(needle: string): Uint16Array | null {
    let bits = this.bitsCache.get(needle);
    if (bits === undefined) {
      bits = trigramBits(needle);
      this.bitsCache.set(needle, bits);
    }
    return bits;
  }

  /** The library's scores for a term, for the entries with the ids in `only` (null: every entry). */
  private library(term: string, fuzzy: boolean, only: Set<number> | null): Map<number, number> {
    const key = (fuzzy ? "~" : "=") + term;
    const cached = this.libraryCache.get(key);
    if (cached !== undefined && (cached.only === null || (only !== null && [...only].every((id) => cached.only!.has(id))))) {
      return cached.scores;
    }
    const scores = this.index.libraryScores(term, fuzzy, only);
    this.libraryCache.set(key, { only, scores });
    return scores;
  }

  /**
   * The text-score of an entry for a needle already in the search's letter
   * case; `bits` are its trigram bits when the search ignores case, and
   * `bodyCounts` the needle's count in each body the library holds, when its
   * postings could tell.
   */
  private textScore(
    entry: SearchEntry,
    needle: string,
    base: number,
    bits: Uint16Array | null,
    bodyCounts: Float64Array | null,
  ): number {
    const short = this.shortTextScore(entry, needle, base);
    if (short > 0) return short;
    if (bodyCounts !== null && entry.bodySplitsClean && entry.shortId >= 0) {
      return occurrenceScore(bodyCounts[entry.slot] + (entry.lfront === "" ? 0 : occurrences(entry.lfront, needle)), base);
    }
    return this.contentScore(entry, needle, base, bits);
  }

  /** The occurrence score of a needle in an entry's content, scanning it. */
  private contentScore(entry: SearchEntry, needle: string, base: number, bits: Uint16Array | null): number {
    const cs = this.caseSensitive;
    if (!cs && !mayContain(entry, bits)) return 0;
    const content = cs ? entry.content : lowerContent(entry);
    let count = 0;
    for (let at = content.indexOf(needle); at >= 0 && count < OCCURRENCE_CAP; at = content.indexOf(needle, at + needle.length)) {
      count++;
    }
    return occurrenceScore(count, base);
  }

  /** The title bonus of an entry for the search's words (in its letter case). */
  titleBonus(entry: SearchEntry, slot: number, words: readonly string[], hits: readonly (WordHits | null)[]): number {
    const cs = this.caseSensitive;
    let bonus = 0;
    for (let i = 0; i < words.length; i++) {
      const word = words[i];
      const found = hits[i];
      const title = found === null ? null : found.title[slot];
      if (title === TitleHit.Start || (title === null && (cs ? entry.src.title : entry.ltitle).startsWith(word))) bonus += TITLE_BONUS.startsWith;
      else if (title === TitleHit.Inside || (title === null && (cs ? entry.src.title : entry.ltitle).includes(word))) bonus += TITLE_BONUS.includes;
      else if (found !== null && found.alias !== null ? found.alias[slot] !== 0 : (cs ? entry.src.aliases : entry.laliases).some((alias) => alias.includes(word))) {
        bonus += TITLE_BONUS.alias;
      }
    }
    return bonus;
  }
}

/**
 * The full-text index of the vault's notes: the engine's own evaluator of the
 * query language over per-note lower-case copies, with MiniSearch scoring the
 * common terms. While `deferLibrary` is set (during an index build) notes wait
 * for the library, which the engine then fills in slices (`flushLibrary`) so
 * that opening a vault never waits for it. Until it holds every note, searches
 * keep the engine's own scores and skip the fuzzy fallback: complete hit lists,
 * never a frozen page.
 */
export class SearchIndex {
  private library = SearchIndex.makeLibrary();
  private readonly byPath = new Map<string, SearchEntry>();
  /**
   * The entries the library holds, at the library's number (numbered from 0 as
   * they come). A list rather than a map: a map of 50,000 numbers rebuilds its
   * table at once as it grows, holding the page while the library fills.
   */
  private readonly byShortId: (SearchEntry | undefined)[] = [];
  /** The lower-case short texts of every entry, by slot, each joined for scanning. */
  readonly columns = {
    title: new SlotTexts(),
    path: new SlotTexts(),
    meta: new SlotTexts(),
    aliases: new SlotTexts(),
    front: new SlotTexts(),
    /** Each note's tags as they are, each between line feeds. */
    tags: new SlotTexts(),
  };
  /**
   * 1 at the slots of entries whose content occurrences the library's postings
   * count (with their frontmatter's), else 0: the library holds them and no
   * word runs across their body's start.
   */
  readonly countedSlots: number[] = [];
  /** 1 at the slots of entries with a tag holding a line feed, else 0. */
  readonly tagsWithBreaks: number[] = [];
  /** Every entry, made once per change of the index. */
  private all: SearchEntry[] | null = null;
  /** The entries by slot; gone entries leave their slots free. */
  private readonly slots: (SearchEntry | undefined)[] = [];
  private readonly freeSlots: number[] = [];
  /** Entries not yet handed to the library. */
  private readonly pending = new Set<SearchEntry>();
  /** Library documents of entries that changed or went; their scores are never looked up again. */
  private readonly discards = new Set<SearchEntry>();
  private nextId = 1;
  /** The entries numbered by their titles' locale order, for ranking hits of equal score. */
  private readonly titles = new TitleOrder<SearchEntry>();
  /**
   * Notes wait for the library instead of entering it at once; while set (an
   * opening), their entries are not even made until something reads the index
   * or the background fill comes to them.
   */
  deferLibrary = false;
  /** Sources handed over while `deferLibrary` was set whose entries are still to be made, by path. */
  private readonly queued = new Map<string, SearchSource>();

  private static makeLibrary(): SearchLibrary {
    return new SearchLibrary({
      idField: "id",
      fields: ["title", "aliases", "tags", "path", "headings", "props", "body"],
      storeFields: [],
      searchOptions: { boost: BOOST, prefix: true, fuzzy: false, combineWith: "AND" },
      // Old documents are taken out term by term (`remove`), in the background
      // fill's slices: the library never needs a clean-up walk of its whole term
      // tree, which would hold the page for as long as the vault is large.
      autoVacuum: false,
    });
  }

  get size(): number {
    return this.byPath.size + this.queued.size;
  }

  /** Sources whose entries are still to be made. */
  get queuedCount(): number {
    return this.queued.size;
  }

  /** Makes the entries of up to `budget` queued sources (all without a budget); answers how many were made. */
  settle(budget = Number.POSITIVE_INFINITY): number {
    let done = 0;
    for (const [path, source] of this.queued) {
      if (done >= budget) break;
      this.queued.delete(path);
      this.insert(source);
      done++;
    }
    return done;
  }

  private setColumns(slot: number, entry: SearchEntry | undefined): void {
    const columns = this.columns;
    columns.title.set(slot, entry?.ltitle);
    columns.path.set(slot, entry?.lpath);
    columns.meta.set(slot, entry?.lmeta);
    columns.aliases.set(slot, entry?.laliases.join("\n"));
    columns.front.set(slot, entry?.lfront);
    columns.tags.set(slot, entry === undefined ? undefined : "\n" + entry.tags.join("\n") + "\n");
    this.tagsWithBreaks[slot] = entry !== undefined && entry.tags.some((tag) => tag.includes("\n")) ? 1 : 0;
    this.all = null;
  }

  /** Every entry (the same list until the index changes; not to be changed). */
  allEntries(): SearchEntry[] {
    if (this.queued.size > 0) this.settle();
    return (this.all ??= [...this.byPath.values()]);
  }

  /** The entry in a slot, if any. */
  entryAt(slot: number): SearchEntry | undefined {
    if (this.queued.size > 0) this.settle();
    return this.slots[slot];
  }

  /** One more than the highest slot in use: what a set of scores must hold. */
  get slotCount(): number {
    if (this.queued.size > 0) this.settle();
    return this.slots.length;
  }

  has(path: string): boolean {
    return this.byPath.has(path) || this.queued.has(path);
  }

  /**
   * Notes whose library entry is still to be made (and one more while old
   * entries wait to go, a note is half filed or taken out, or titles wait to be ranked).
   */
  get pendingCount(): number {
    const more = this.discards.size > 0 || this.library.changing || this.titles.dirty || this.preparesDue();
    return this.queued.size + this.pending.size + (more ? 1 : 0);
  }

  /** Whether the joined texts a search scans are still to be made again after changes. */
  private preparesDue(): boolean {
    if (this.library.termsStale) return true;
    for (const column of Object.values(this.columns)) if (column.joinDue) return true;
    return false;
  }

  /** Makes one of the joined texts a search scans, if any is due; answers whether one was. */
  private prepareOne(): boolean {
    for (const column of Object.values(this.columns)) {
      if (column.joinDue) {
        column.prepare();
        return true;
      }
    }
    if (!this.library.termsStale) return false;
    this.library.termsJoined();
    return true;
  }

  upsert(source: SearchSource): void {
    this.remove(source.path);
    if (this.deferLibrary) {
      this.queued.set(source.path, source);
      return;
    }
    this.insert(source);
  }

  private insert(source: SearchSource): void {
    const entry = new SearchEntry(this.nextId++, source, this.freeSlots.pop() ?? this.slots.length);
    this.titles.add(entry);
    this.byPath.set(source.path, entry);
    this.slots[entry.slot] = entry;
    this.setColumns(entry.slot, entry);
    this.countedSlots[entry.slot] = 0;
    // The library is slow to change (most of a save's cost): changes wait for the
    // engine's background fill, or for the next search when only a few are waiting.
    this.pending.add(entry);
  }

  remove(path: string): void {
    if (this.queued.delete(path)) return;
    const entry = this.byPath.get(path);
    if (!entry) return;
    this.byPath.delete(path);
    this.slots[entry.slot] = undefined;
    this.setColumns(entry.slot, undefined);
    this.countedSlots[entry.slot] = 0;
    this.freeSlots.push(entry.slot);
    this.titles.remove(entry);
    if (!this.pending.delete(entry)) {
      // The library keeps the old document until the background fill takes it out; its postings answer nothing meanwhile.
      this.byShortId[entry.shortId] = undefined;
      entry.shortId = -1;
      this.discards.add(entry);
    }
  }

  clear(): void {
    this.queued.clear();
    this.byPath.clear();
    this.all = null;
    this.byShortId.length = 0;
    this.slots.length = 0;
    this.freeSlots.length = 0;
    this.countedSlots.length = 0;
    this.tagsWithBreaks.length = 0;
    for (const column of Object.values(this.columns)) column.clear();
    this.pending.clear();
    this.discards.clear();
    this.titles.clear();
    this.library = SearchIndex.makeLibrary();
  }

  /**
   * Hands up to `budget` pending notes to the library (all without a budget);
   * answers how many are still pending. The engine calls it in slices between
   * other work. A large note is a note's share of the budget for every
   * `LIBRARY_TOKENS_PER_NOTE` of its tokens, filed or taken out over as many
   * calls as it needs: the library finishes it first if a search comes meanwhile.
   */
  flushLibrary(budget = Number.POSITIVE_INFINITY): number {
    let done = this.settle(budget);
    // Titles first, many comparisons to a note's share of the slice: searches compare fewer titles once they are ranked.
    if (done < budget && this.titles.dirty) {
      this.titles.rank((budget - done) * TITLE_COMPARISONS_PER_NOTE);
      done++;
    }
    done += this.advanceLibrary(budget - done);
    for (const entry of this.discards) {
      if (done >= budget) return this.queued.size + this.pending.size;
      this.discards.delete(entry);
      this.library.beginRemove(libraryDocument(entry));
      done += this.advanceLibrary(budget - done);
    }
    done += this.addPending(budget - done);
    // Last, one joined text at a time, so that the next search does not make them all.
    if (this.libraryReady && this.discards.size === 0 && !this.library.changing) {
      while (done < budget && this.prepareOne()) done++;
    }
    return this.queued.size + this.pending.size;
  }

  /** Goes on with the library's change of a note for up to `budget` notes' shares; answers how many it took. */
  private advanceLibrary(budget: number): number {
    let done = 0;
    while (this.library.changing && done < budget) {
      this.library.advance(LIBRARY_TOKENS_PER_NOTE);
      done++;
    }
    return done;
  }

  /** Hands up to `budget` pending notes to the library (old documents wait for the background fill); answers how many. */
  private addPending(budget = Number.POSITIVE_INFINITY): number {
    let done = 0;
    for (const entry of this.pending) {
      if (done >= budget) break;
      this.pending.delete(entry);
      // Numbered when begun: a search before the library holds all its terms finishes them first.
      this.library.beginAdd(libraryDocument(entry));
      entry.shortId = this.library.lastShortId;
      this.byShortId[entry.shortId] = entry;
      if (entry.bodySplitsClean) this.countedSlots[entry.slot] = 1;
      done += this.advanceLibrary(budget - done);
    }
    return done;
  }

  /** Whether the library holds every note. */
  get libraryReady(): boolean {
    return this.queued.size === 0 && this.pending.size === 0;
  }

  /**
   * The library's score per entry id for a term (prefix search, or fuzzy);
   * none while it fills. With `only`, just the entries with those ids are
   * scored (the library passes over the others), with the same scores.
   */
  libraryScores(term: string, fuzzy: boolean, only: Set<number> | null = null): Map<number, number> {
    const scores = new Map<number, number>();
    if (!this.libraryReady) return scores;
    const options: SearchOptionsOfLibrary = fuzzy ? { prefix: true, fuzzy: FUZZY_DISTANCE } : { prefix: true };
    if (only !== null) options.boostDocument = (id) => (only.has(id as number) ? 1 : 0);
    const results = this.library.search(term, options);
    for (const result of results) scores.set(result.id as number, result.score);
    return scores;
  }

  /**
   * How often the lower-case `needle` occurs in each body the library holds,
   * by slot (entries it does not hold have none), read from the postings of the
   * library's terms that hold it; null when the postings cannot tell (the
   * library still filling, a needle the library would split or lower-case
   * otherwise) or when more than `budget` postings would be read.
   */
  bodyCounts(needle: string, budget: number): Float64Array | null {
    if (!this.libraryReady || needle === "" || holdsTermSeparator(needle) || CONTEXT_CASED.test(needle)) return null;
    const found: [postings: TermPostings, each: number][] = [];
    let total = 0;
    for (const term of this.library.termsHolding(needle)) {
      const postings = this.library.postings(term, "body");
      if (postings === undefined) continue;
      total += postings.size;
      if (total > budget) return null;
      found.push([postings, occurrences(term, needle)]);
    }
    const counts = new Float64Array(this.slots.length);
    const byShortId = this.byShortId;
    for (const [postings, each] of found) {
      postings.forEachPosting((shortId, count) => {
        const entry = byShortId[shortId];
        if (entry !== undefined) counts[entry.slot] += each * count;
      });
    }
    return counts;
  }

  /** Paths of the notes whose lower-case content holds any of the lower-case terms. */
  sourcesContaining(lowerTerms: readonly string[]): string[] {
    if (this.queued.size > 0) this.settle();
    const paths: string[] = [];
    if (lowerTerms.length === 0) return paths;
    const bits = lowerTerms.map(trigramBits);
    for (const entry of this.byPath.values()) {
      if (lowerTerms.some((term, index) => mayContain(entry, bits[index]) && lowerContent(entry).includes(term))) paths.push(entry.path);
    }
    return paths;
  }

  /** Runs a query: hits sorted by score, then title, then path. */
  search(query: string, options: SearchOptions = {}): SearchHit[] {
    if (this.queued.size > 0) this.settle();
    if (!this.deferLibrary && this.pending.size > 0 && this.pending.size <= SEARCH_FLUSH_LIMIT) this.addPending();
    const tree = parseSearchQuery(query);
    if (!tree) return [];
    const caseSensitive = options.caseSensitive === true;
    const limit = Math.min(MAX_LIMIT, Math.max(1, Math.floor(options.limit ?? DEFAULT_LIMIT)));
    const candidates = this.candidates(options);
    const evaluation = new Evaluation(this, caseSensitive);
    const scores = evaluation.shortTextFirst(tree, candidates, limit) ?? evaluation.evaluate(tree, candidates);
    const positives = collectPositiveLeaves(tree);
    const words = positives
      .filter((leaf): leaf is { t: "term" | "phrase"; text: string } => leaf.t === "term" || leaf.t === "phrase")
      .map((leaf) => (caseSensitive ? leaf.text : leaf.text.toLowerCase()));
    const matched = scores.items;
    const hits = words.map((word) => evaluation.wordHits(word, matched.length));
    const finals = new Float64Array(matched.length);
    const slots = scores.itemSlots;
    for (let i = 0; i < matched.length; i++) finals[i] = scores.scoreAt(slots[i]) + evaluation.titleBonus(matched[i], slots[i], words, hits);
    if (this.titles.waitingCount <= RANK_AT_SEARCH) this.titles.rank();
    const contextLines = Math.max(0, Math.floor(options.contextLines ?? 0));
    const highlight = highlightOf(positives, caseSensitive);
    const onDemand = options.matchesOnDemand === true;
    return topRanked(matched, finals, limit).map((i) => {
      const entry = matched[i];
      const score = Math.round(finals[i] * 1000) / 1000;
      if (!onDemand) return { path: entry.path, title: entry.src.title, score, matches: collectMatches(entry, highlight, contextLines, true) };
      const fields = collectMatches(entry, highlight, contextLines, false).map((match) => match.field);
      const build = () => collectMatches(entry, highlight, contextLines, true);
      return new HitOnDemand(entry.path, entry.src.title, score, fields, build);
    });
  }

  private candidates(options: SearchOptions): SearchEntry[] {
    if (options.scopeFile !== undefined && options.scopeFile !== "") {
      const entry = this.byPath.get(options.scopeFile);
      return entry ? [entry] : [];
    }
    const folder = options.scopeFolder ?? "";
    if (folder === "") return this.allEntries();
    const prefix = folder + "/";
    const result: SearchEntry[] = [];
    for (const entry of this.byPath.values()) {
      if (entry.path === folder || entry.path.startsWith(prefix)) result.push(entry);
    }
    return result;
  }
}

/**
 * The places of the first `limit` hits in ranking order: score, then title
 * (locale order: by their ranks where both are ranked), then path. The best are kept
 * in order as the hits come; most hits only meet the last kept one.
 */
function topRanked(entries: readonly SearchEntry[], scores: Float64Array, limit: number): number[] {
  const before = (i: number, j: number): boolean => {
    if (scores[i] !== scores[j]) return scores[i] > scores[j];
    const a = entries[i];
    const b = entries[j];
    if (a.ranked && b.ranked) {
      if (a.titleRank !== b.titleRank) return a.titleRank < b.titleRank;
    } else {
      const order = compareTitles(a.title, b.title);
      if (order !== 0) return order < 0;
    }
    return a.path < b.path;
  };
  const top: number[] = [];
  for (let i = 0; i < entries.length; i++) {
    if (top.length >= limit && !before(i, top[top.length - 1])) continue;
    let low = 0;
    let high = top.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (before(top[middle], i)) low = middle + 1;
      else high = middle;
    }
    top.splice(low, 0, i);
    if (top.length > limit) top.pop();
  }
  return top;
}

/** What a search's matches are found and highlighted with; its expressions are reset before each use. */
interface Highlight {
  readonly positives: readonly QueryNode[];
  readonly caseSensitive: boolean;
  readonly flags: string;
  /** The terms', phrases' and expressions' patterns. */
  readonly patterns: readonly RegExp[];
  readonly expressions: readonly RegExp[];
  /** The path and file leaves' patterns, for a path the others miss. */
  readonly pathPatterns: readonly RegExp[];
}

function highlightOf(positives: readonly QueryNode[], caseSensitive: boolean): Highlight {
  const flags = caseSensitive ? "g" : "gi";
  const literal: RegExp[] = [];
  const expressions: RegExp[] = [];
  for (const leaf of positives) {
    if (leaf.t === "term" || leaf.t === "phrase") literal.push(new RegExp(escapeRegExp(leaf.text), flags));
    else if (leaf.t === "regex") {
      const regex = compileRegex(leaf.source, leaf.flags, caseSensitive, true);
      if (regex) expressions.push(regex);
    }
  }
  const pathPatterns = positives
    .filter((leaf): leaf is { t: "path" | "file"; text: string } => leaf.t === "path" || leaf.t === "file")
    .map((leaf) => new RegExp(escapeRegExp(leaf.text), flags));
  return { positives, caseSensitive, flags, patterns: [...literal, ...expressions], expressions, pathPatterns };
}

/** The ranges of a match collected without its snippet. */
const UNSHAPED: readonly MatchRange[] = Object.freeze([]);

/**
 * The matches of a hit; unless `shape`, each with its field (and line) only,
 * its snippet empty and no ranges: the same matches in the same order,
 * without the work of highlighting them.
 */
function collectMatches(entry: SearchEntry, highlight: Highlight, contextLines: number, shape: boolean): SearchMatch[] {
  const { positives, caseSensitive, flags, patterns, expressions, pathPatterns } = highlight;
  const matches: SearchMatch[] = [];
  const src = entry.src;

  const highlighted = (field: SearchMatchField, text: string, found: readonly RegExp[]): SearchMatch =>
    shape ? { field, snippet: text, ranges: rangesIn(text, found) } : { field, snippet: "", ranges: UNSHAPED };
  if (patternsHit(src.title, patterns)) matches.push(highlighted("title", src.title, patterns));
  const alias = src.aliases.find((candidate) => patternsHit(candidate, patterns));
  if (alias !== undefined) matches.push(highlighted("alias", alias, patterns));
  if (patternsHit(src.path, patterns)) {
    matches.push(highlighted("path", src.path, patterns));
  } else if (pathPatterns.length > 0 && patternsHit(src.path, pathPatterns)) {
    matches.push(highlighted("path", src.path, pathPatterns));
  }
  for (const leaf of positives) {
    if (leaf.t !== "tag") continue;
    const wanted = leaf.text.replace(/^#+/, "").toLowerCase();
    if (wanted === "") continue;
    const tag = src.tags.find((own) => own === wanted || own.startsWith(wanted + "/"));
    if (tag !== undefined) matches.push({ field: "tag", snippet: "#" + tag, ranges: [[0, 1 + wanted.length]] });
  }

  const starts = linesOf(entry);
  const lineSet = new Set<number>();
  const content = src.content;
  const addLine = (offset: number) => {
    if (lineSet.size < MAX_MATCH_LINES) lineSet.add(lineAt(starts, offset));
  };
  const lc = caseSensitive ? null : lowerContent(entry);
  for (const leaf of positives) {
    if (lineSet.size >= MAX_MATCH_LINES) break;
    if (leaf.t !== "term" && leaf.t !== "phrase") continue;
    if (lc !== null && entry.lcAligned) {
      const needle = leaf.text.toLowerCase();
      for (let at = lc.indexOf(needle); at >= 0 && lineSet.size < MAX_MATCH_LINES; at = lc.indexOf(needle, at + needle.length)) {
        addLine(at);
      }
    } else {
      const pattern = new RegExp(escapeRegExp(leaf.text), flags);
      for (let match = pattern.exec(content); match && lineSet.size < MAX_MATCH_LINES; match = pattern.exec(content)) {
        addLine(match.index);
      }
    }
  }
  for (const regex of expressions) {
    regex.lastIndex = 0;
    for (let match = regex.exec(content); match && lineSet.size < MAX_MATCH_LINES; match = regex.exec(content)) {
      if (match[0].length === 0) regex.lastIndex++;
      addLine(match.index);
    }
  }
  const propertyKeys = positives
    .filter((leaf): leaf is { t: "prop"; key: string; value?: string } => leaf.t === "prop")
    .map((leaf) => leaf.key.toLowerCase());
  for (let line = 0; line < src.bodyStartLine && propertyKeys.length > 0; line++) {
    const text = content.slice(starts[line], (starts[line + 1] ?? content.length + 1) - 1).toLowerCase();
    if (propertyKeys.some((key) => text.startsWith(key + ":"))) lineSet.add(line);
  }

  const chosen = [...lineSet].sort((a, b) => a - b).slice(0, MAX_LINE_MATCHES);
  for (const line of chosen) {
    const first = Math.max(0, line - contextLines);
    const last = Math.min(starts.length - 1, line + contextLines);
    const isProperty = line < src.bodyStartLine;
    const field = isProperty ? "property" : "content";
    const lines = content.slice(starts[first], last + 1 < starts.length ? starts[last + 1] - 1 : content.length);
    if (!shape) {
      // A shaped snippet is blank exactly when its text is.
      if (lines.trim() !== "") matches.push({ field, line, snippet: "", ranges: UNSHAPED });
      continue;
    }
    const text = lines.replace(/\r/g, "");
    let ranges = rangesIn(text, patterns);
    if (isProperty && ranges.length === 0 && propertyKeys.length > 0) {
      ranges = rangesIn(text, propertyKeys.map((key) => new RegExp(escapeRegExp(key), "gi")));
    }
    const shaped = shapeSnippet(text, ranges);
    if (shaped.snippet.trim() === "") continue;
    matches.push({ field, line, snippet: shaped.snippet, ranges: shaped.ranges });
  }

  if (matches.length === 0) {
    for (let line = src.bodyStartLine; line < starts.length; line++) {
      const end = line + 1 < starts.length ? starts[line + 1] - 1 : content.length;
      const text = content.slice(starts[line], end).trim();
      if (text === "") continue;
      const snippet = text.length > FALLBACK_LINE_LENGTH ? text.slice(0, FALLBACK_LINE_LENGTH) + "…" : text;
      matches.push({ field: "content", line, snippet, ranges: [] });
      break;
    }
  }
  return matches;
}
