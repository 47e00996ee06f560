import { fuzzyScoreBound, fuzzyScoreLowered, type MatchRange } from "@corvane/shared-types";
import type { IndexedFile, NoteRecord } from "./indexRecords";
import { SlotTexts } from "./slotTexts";

/** A file the quick switcher and the link suggestions can offer. */
export interface SwitchCandidate {
  path: string;
  stem: string;
  name: string;
  folder: string;
  /** The note's aliases; none for other files. */
  aliases: readonly string[];
  isNote: boolean;
  mtimeMs: number;
}

/** How a candidate matched the typed text. */
export interface RankedCandidate {
  candidate: SwitchCandidate;
  via: "name" | "alias" | "path";
  /** The alias that matched, for alias matches. */
  alias?: string;
  score: number;
  ranges: MatchRange[];
}

/** An entry of the quick switcher or of the link suggestions. */
export interface LinkSuggestion {
  readonly kind: "note" | "file" | "alias" | "heading" | "block" | "create";
  readonly path: string;
  readonly title: string;
  readonly detail?: string;
  readonly insertText: string;
  readonly score: number;
  readonly matchRanges: readonly MatchRange[];
}

const ALIAS_WEIGHT = 0.9;
const PATH_WEIGHT = 0.6;
/** Recent files lead an empty query in recency order. */
const RECENT_BASE = 1_000_000;
const RECENCY_BONUS_MAX = 30;
const RECENCY_BONUS_STEP = 2;
const RECENCY_BONUS_MIN = 5;

/** The switcher's candidate for an index record. */
export function switchCandidateOf(file: IndexedFile | NoteRecord): SwitchCandidate {
  const isNote = file.category === "note";
  return {
    path: file.path,
    stem: file.stem,
    name: file.name,
    folder: file.folder,
    aliases: isNote && "aliases" in file ? file.aliases : [],
    isNote,
    mtimeMs: file.mtimeMs,
  };
}

function compareRanked(a: RankedCandidate, b: RankedCandidate): number {
  if (b.score !== a.score) return b.score - a.score;
  if (b.candidate.mtimeMs !== a.candidate.mtimeMs) return b.candidate.mtimeMs - a.candidate.mtimeMs;
  const left = a.candidate.path;
  const right = b.candidate.path;
  return left < right ? -1 : left > right ? 1 : 0;
}

function firstPositions(recents: readonly string[]): Map<string, number> {
  const positions = new Map<string, number>();
  recents.forEach((path, position) => {
    if (!positions.has(path)) positions.set(path, position);
  });
  return positions;
}

/** The path text a candidate is matched by: a note's path without its extension, any other file's path. */
function pathTextOf(candidate: SwitchCandidate): string {
  return candidate.isNote ? candidate.path.slice(0, candidate.path.length - candidate.name.length) + candidate.stem : candidate.path;
}

/** The texts a candidate is matched by, each with its lower-case form. */
interface MatchTexts {
  label: string;
  lowerLabel: string;
  aliases: readonly string[];
  lowerAliases: readonly string[];
  path: string;
  lowerPath: string;
}

/** Each candidate's texts, kept while the candidate lives: a changed index makes new lists of mostly the same candidates. */
const textsByCandidate = new WeakMap<SwitchCandidate, MatchTexts>();
const haystackByCandidate = new WeakMap<SwitchCandidate, string>();

function matchTextsOf(candidate: SwitchCandidate): MatchTexts {
  let texts = textsByCandidate.get(candidate);
  if (texts === undefined) {
    texts = makeMatchTexts(candidate);
    textsByCandidate.set(candidate, texts);
  }
  return texts;
}

/** What a candidate must hold, in order, for each word of a query it matches: its lower-case path and aliases. */
function haystackOf(candidate: SwitchCandidate, texts: MatchTexts): string {
  let haystack = haystackByCandidate.get(candidate);
  if (haystack === undefined) {
    haystack = texts.lowerPath + "\n" + texts.lowerAliases.join("\n");
    haystackByCandidate.set(candidate, haystack);
  }
  return haystack;
}

function makeMatchTexts(candidate: SwitchCandidate): MatchTexts {
  const label = candidate.isNote ? candidate.stem : candidate.name;
  const path = pathTextOf(candidate);
  return {
    label,
    lowerLabel: label.toLowerCase(),
    aliases: candidate.aliases,
    lowerAliases: candidate.aliases.map((alias) => alias.toLowerCase()),
    path,
    lowerPath: path.toLowerCase(),
  };
}

/** How one candidate matches the trimmed query, or null. */
function rankOne(candidate: SwitchCandidate, texts: MatchTexts, trimmed: string, byPath: boolean, positions: Map<string, number>): RankedCandidate | null {
  let best: RankedCandidate | null = null;
  let labelRanges: MatchRange[] | null = null;
  if (!byPath) {
    const label = fuzzyScoreLowered(trimmed, texts.label, texts.lowerLabel);
    if (label) {
      labelRanges = label.ranges;
      best = { candidate, via: "name", score: label.score, ranges: label.ranges };
    }
    for (let i = 0; i < texts.aliases.length; i++) {
      const alias = texts.aliases[i];
      const match = fuzzyScoreLowered(trimmed, alias, texts.lowerAliases[i]);
      if (match && (best === null || ALIAS_WEIGHT * match.score > best.score)) {
        best = { candidate, via: "alias", alias, score: ALIAS_WEIGHT * match.score, ranges: match.ranges };
      }
    }
  }
  if (best === null || byPath) {
    const match = fuzzyScoreLowered(trimmed, texts.path, texts.lowerPath);
    if (match && (best === null || PATH_WEIGHT * match.score > best.score)) {
      best = { candidate, via: "path", score: PATH_WEIGHT * match.score, ranges: labelRanges ?? [] };
    }
  }
  if (!best) return null;
  best.score += recencyBonus(candidate.path, positions);
  return best;
}

/** The recent-file bonus of a candidate, 0 when it is not recent. */
function recencyBonus(path: string, positions: Map<string, number>): number {
  if (positions.size === 0) return 0;
  const position = positions.get(path);
  return position === undefined ? 0 : Math.max(RECENCY_BONUS_MIN, RECENCY_BONUS_MAX - RECENCY_BONUS_STEP * position);
}

/**
 * An upper bound of the score `rankOne` gives a candidate, or null exactly when
 * it answers null; made without aligning or allocating anything.
 */
function boundOne(
  candidate: SwitchCandidate,
  texts: MatchTexts,
  flat: FlatTexts,
  index: number,
  trimmed: string,
  byPath: boolean,
  positions: Map<string, number>,
): number | null {
  let bound: number | null = null;
  if (!byPath) {
    // The label and whether there are aliases are read from flat lists: most candidates need nothing else.
    bound = fuzzyScoreBound(trimmed, flat.labels[index], flat.lowerLabels[index]);
    if (flat.aliased[index] === 1) {
      for (let i = 0; i < texts.aliases.length; i++) {
        const alias = fuzzyScoreBound(trimmed, texts.aliases[i], texts.lowerAliases[i]);
        if (alias !== null && (bound === null || ALIAS_WEIGHT * alias > bound)) bound = ALIAS_WEIGHT * alias;
      }
    }
  }
  if (bound === null || byPath) {
    const path = fuzzyScoreBound(trimmed, texts.path, texts.lowerPath);
    if (path !== null && (bound === null || PATH_WEIGHT * path > bound)) bound = PATH_WEIGHT * path;
  }
  if (bound === null) return null;
  return positions.size === 0 ? bound : bound + recencyBonus(candidate.path, positions);
}

/** The candidates' labels, lower-case labels and whether they have aliases, by place. */
interface FlatTexts {
  labels: string[];
  lowerLabels: string[];
  aliased: Uint8Array;
}

function flatTextsOf(texts: readonly MatchTexts[]): FlatTexts {
  const aliased = new Uint8Array(texts.length);
  for (let i = 0; i < texts.length; i++) if (texts[i].aliases.length > 0) aliased[i] = 1;
  return { labels: texts.map((each) => each.label), lowerLabels: texts.map((each) => each.lowerLabel), aliased };
}

/** What stands between a word's letters in the text `alignmentCeiling` aligns it against: no letter of a query. */
const APART = "\u0001";

/**
 * The most a word of at least two letters can score against a text that does
 * not hold it whole (letter-by-letter alignment), or null when such a text
 * cannot match it at all: the fuzzy matcher's own bound for a text holding
 * the letters apart, with its text-length penalty added back.
 */
function alignmentCeiling(word: string): number | null {
  if (word.length < 2 || word.includes(APART)) return null;
  const apart = word.split("").join(APART);
  const bound = fuzzyScoreBound(word, apart, apart);
  const longer = fuzzyScoreBound(word, apart + APART, apart + APART);
  if (bound === null || longer === null) return null;
  return bound + (bound - longer) * apart.length;
}

/** How many columns `columnsOf` makes. */
const COLUMN_COUNT = 3;

/** A candidate's text in a column: 0 its lower-case label, 1 its lower-case aliases (joined by line feeds), 2 its lower-case path. */
function columnText(texts: MatchTexts, column: number): string {
  return column === 0 ? texts.lowerLabel : column === 1 ? texts.lowerAliases.join("\n") : texts.lowerPath;
}

/** The candidates' texts of each column, each column joined for scanning. */
function columnsOf(texts: readonly MatchTexts[]): SlotTexts[] {
  return Array.from({ length: COLUMN_COUNT }, (_, column) => new SlotTexts(texts.map((each) => columnText(each, column))));
}

/** A ranker takes over its predecessor's texts when at most this many candidates changed, */
const FOLLOW_CHANGES_MIN = 64;
/** or this share of them (as a right shift). */
const FOLLOW_CHANGES_SHARE_SHIFT = 4;

/** Bounds are made in another order of sums than the scores: a bound this close to the cut is scored in full. */
const BOUND_SLACK = 1e-6;

function rankEmpty(candidate: SwitchCandidate, positions: Map<string, number>): RankedCandidate {
  const position = positions.get(candidate.path);
  return { candidate, via: "name", score: position === undefined ? 0 : RECENT_BASE - position, ranges: [] };
}

/**
 * Ranks switcher candidates for typed text: by label (stem or name), aliases
 * and, when nothing else matched or the text holds "/", by path; recent files
 * get a bonus. An empty query lists recent files first, then the newest.
 */
export function rankSwitchCandidates(
  candidates: readonly SwitchCandidate[],
  query: string,
  recents: readonly string[] = [],
): RankedCandidate[] {
  const positions = firstPositions(recents);
  const trimmed = query.trim();
  const ranked: RankedCandidate[] = [];
  if (trimmed === "") {
    for (const candidate of candidates) ranked.push(rankEmpty(candidate, positions));
    return ranked.sort(compareRanked);
  }
  const byPath = trimmed.includes("/");
  for (const candidate of candidates) {
    const best = rankOne(candidate, matchTextsOf(candidate), trimmed, byPath, positions);
    if (best) ranked.push(best);
  }
  return ranked.sort(compareRanked);
}

/** Whether every character of `word` occurs in `text` in order. */
function holdsInOrder(text: string, word: string): boolean {
  let from = 0;
  for (let i = 0; i < word.length; i++) {
    const found = text.indexOf(word[i], from);
    if (found < 0) return false;
    from = found + 1;
  }
  return true;
}

/** The best `limit` items in `compare` order, without sorting them all. */
class TopList<T extends { score: number }> {
  readonly items: T[] = [];
  /** What the caller told of each item (where it came from), in the items' order. */
  readonly places: number[] = [];

  constructor(
    private readonly limit: number,
    private readonly compare: (a: T, b: T) => number,
  ) {}

  /** The score of the last item once the list is full (what a newcomer must reach), else null. */
  cutScore(): number | null {
    return this.items.length >= this.limit ? this.items[this.items.length - 1].score : null;
  }

  offer(item: T, place = -1): void {
    const items = this.items;
    if (items.length >= this.limit && this.compare(item, items[items.length - 1]) >= 0) return;
    let low = 0;
    let high = items.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.compare(items[middle], item) <= 0) low = middle + 1;
      else high = middle;
    }
    items.splice(low, 0, item);
    this.places.splice(low, 0, place);
    if (items.length > this.limit) {
      items.pop();
      this.places.pop();
    }
  }
}

/**
 * The ranking of one candidate list as the user types: the same order as
 * `rankSwitchCandidates`, answering only the best `limit`. Each candidate's
 * lower-case path and aliases are made once, a candidate that cannot hold the
 * typed words in order is passed over without scoring, and text typed on from
 * the previous query is looked for only among what that query matched (what
 * fails a query fails every query typed on from it). Once the best `limit` are
 * found, a candidate whose score cannot reach the last of them is only checked
 * to match, never scored in full.
 */
export class SwitchRanker {
  private haystacks: string[] | null = null;
  private texts: MatchTexts[] | null = null;
  private flat: FlatTexts | null = null;
  /** The lower-case labels, aliases and paths of all candidates, each kind joined. */
  private columns: SlotTexts[] | null = null;
  /** What the last query matched, and where its best stand among the candidates. */
  private previous: { query: string; matched: number[]; top: number[] } | null = null;

  constructor(readonly candidates: readonly SwitchCandidate[]) {}

  /**
   * A ranker of `candidates` that takes over what `previous` made for them when
   * the two lists differ only at a few places (a save or a new alias changes
   * one candidate and keeps the others where they were): only the changed
   * places are made anew. `previous` is left to make its own again if used.
   */
  static following(previous: SwitchRanker | null, candidates: readonly SwitchCandidate[]): SwitchRanker {
    const ranker = new SwitchRanker(candidates);
    const old = previous?.candidates;
    if (previous === null || old === undefined || old.length !== candidates.length || previous.texts === null) return ranker;
    const changed: number[] = [];
    const most = Math.max(FOLLOW_CHANGES_MIN, candidates.length >> FOLLOW_CHANGES_SHARE_SHIFT);
    for (let i = 0; i < candidates.length; i++) {
      if (old[i] !== candidates[i] && changed.push(i) > most) return ranker;
    }
    const texts = previous.texts;
    const haystacks = previous.haystacks;
    const flat = previous.flat;
    const columns = previous.columns;
    previous.texts = previous.haystacks = previous.flat = previous.columns = null;
    previous.previous = null;
    for (const index of changed) {
      const candidate = candidates[index];
      const each = matchTextsOf(candidate);
      texts[index] = each;
      if (haystacks !== null) haystacks[index] = haystackOf(candidate, each);
      if (flat !== null) {
        flat.labels[index] = each.label;
        flat.lowerLabels[index] = each.lowerLabel;
        flat.aliased[index] = each.aliases.length > 0 ? 1 : 0;
      }
      if (columns !== null) for (let column = 0; column < COLUMN_COUNT; column++) columns[column].set(index, columnText(each, column));
    }
    ranker.texts = texts;
    ranker.haystacks = haystacks;
    ranker.flat = flat;
    ranker.columns = columns;
    return ranker;
  }

  rank(query: string, recents: readonly string[], limit: number): RankedCandidate[] {
    const positions = firstPositions(recents);
    const trimmed = query.trim();
    const top = new TopList<RankedCandidate>(Math.max(1, limit), compareRanked);
    const candidates = this.candidates;
    if (trimmed === "") {
      for (const candidate of candidates) top.offer(rankEmpty(candidate, positions));
      return top.items;
    }
    const texts = (this.texts ??= candidates.map(matchTextsOf));
    const haystacks = (this.haystacks ??= texts.map((each, index) => haystackOf(candidates[index], each)));
    const flat = (this.flat ??= flatTextsOf(texts));
    const words = trimmed.toLowerCase().split(/\s+/).filter((word) => word !== "");
    const byPath = trimmed.includes("/");
    const previous = this.previous;
    const narrowing = previous !== null && trimmed.startsWith(previous.query);
    const pool = narrowing ? previous.matched : null;
    // The previous query's best come first: what they score now sets the bar for the rest early.
    const first = narrowing ? previous.top : [];
    const done = first.length > 0 ? new Uint8Array(candidates.length) : null;
    if (done !== null) for (const index of first) done[index] = 1;
    const matched: number[] = [];
    /** Visits a candidate; `holds` when it is known to hold every word in order. */
    const visit = (index: number, holds = false) => {
      const haystack = haystacks[index];
      if (!holds) for (const word of words) if (!holdsInOrder(haystack, word)) return;
      // Once the list is full, a candidate that cannot beat its last entry is not scored in full.
      const cut = top.cutScore();
      if (cut !== null) {
        const bound = boundOne(candidates[index], texts[index], flat, index, trimmed, byPath, positions);
        if (bound === null) return;
        if (bound + BOUND_SLACK < cut) {
          matched.push(index);
          return;
        }
      }
      const best = rankOne(candidates[index], texts[index], trimmed, byPath, positions);
      if (!best) return;
      matched.push(index);
      top.offer(best, index);
    };
    for (const index of first) visit(index);
    const count = pool === null ? candidates.length : pool.length;
    // A single word (no path): the candidates whose label, aliases or path hold it whole come first, found
    // in the joined texts of all. The others can score only what aligning the word letter by letter gives.
    const single = words.length === 1 && !byPath && SlotTexts.canFind(words[0]) ? words[0] : null;
    if (single === null) {
      for (let k = 0; k < count; k++) {
        const index = pool === null ? k : pool[k];
        if (done === null || done[index] === 0) visit(index);
      }
    } else {
      // 2: a label starting with the word (the best scores), 1: holding it elsewhere.
      const holding = new Uint8Array(candidates.length);
      const columns = (this.columns ??= columnsOf(texts));
      columns[0].scan(single, (index, at) => (holding[index] = at === 0 ? 2 : Math.max(holding[index], 1)));
      columns[1].scan(single, (index) => (holding[index] = Math.max(holding[index], 1)));
      columns[2].scan(single, (index) => (holding[index] = Math.max(holding[index], 1)));
      for (const level of [2, 1]) {
        for (let k = 0; k < count; k++) {
          const index = pool === null ? k : pool[k];
          if (holding[index] === level && (done === null || done[index] === 0)) visit(index, true);
        }
      }
      const ceiling = alignmentCeiling(single);
      const most = ceiling === null ? null : ceiling + (positions.size > 0 ? RECENCY_BONUS_MAX : 0);
      for (let k = 0; k < count; k++) {
        const index = pool === null ? k : pool[k];
        if (holding[index] !== 0 || (done !== null && done[index] === 1)) continue;
        // Not holding the word whole, it matches nothing when it cannot be aligned.
        if (most === null) continue;
        const cut = top.cutScore();
        // It cannot reach the list: kept among what the next keystroke looks at, unscored.
        if (cut !== null && most + BOUND_SLACK < cut) matched.push(index);
        else visit(index);
      }
    }
    this.previous = { query: trimmed, matched, top: top.places };
    return top.items;
  }
}

/** A ranked candidate as a suggestion whose link text is `linkText`. */
export function suggestionOf(ranked: RankedCandidate, linkText: string): LinkSuggestion {
  const { candidate } = ranked;
  if (ranked.via === "alias" && ranked.alias !== undefined) {
    return {
      kind: "alias",
      path: candidate.path,
      title: ranked.alias,
      detail: "→ " + candidate.stem,
      insertText: linkText + "|" + ranked.alias,
      score: ranked.score,
      matchRanges: ranked.ranges,
    };
  }
  const suggestion: LinkSuggestion = {
    kind: candidate.isNote ? "note" : "file",
    path: candidate.path,
    title: candidate.isNote ? candidate.stem : candidate.name,
    insertText: linkText,
    score: ranked.score,
    matchRanges: ranked.ranges,
    ...(candidate.folder !== "" ? { detail: candidate.folder + "/" } : {}),
  };
  return suggestion;
}
