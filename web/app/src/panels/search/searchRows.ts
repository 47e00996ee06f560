import type { SearchHit, SearchMatch, SearchMatchField } from "@corvane/vault-engine";
import { countLabel } from "../fileProperties/formats";

/** The most hits one search answers. */
export const SEARCH_LIMIT = 200;
/** The characters a match snippet shows. */
export const SNIPPET_CHARS = 110;

/** The label of a match's field; content matches have none. */
export const FIELD_LABELS: Readonly<Record<SearchMatchField, string>> = {
  title: "Title",
  path: "Path",
  alias: "Alias",
  tag: "Tag",
  property: "Property",
  content: "",
};

/** One row of the result list: a file, or one of its matches. */
export type SearchRow =
  | { readonly kind: "file"; readonly key: string; readonly hit: SearchHit; readonly count: number; readonly collapsed: boolean }
  | { readonly kind: "match"; readonly key: string; readonly hit: SearchHit; readonly match: SearchMatch; readonly index: number };

/**
 * A match's row. The match itself is read from the hit when the row is drawn
 * or opened: a search asked for its matches on demand builds the snippets of
 * the hits that are shown only.
 */
class MatchRow {
  readonly kind = "match" as const;

  constructor(
    readonly key: string,
    readonly hit: SearchHit,
    readonly index: number,
    /** The match's place among the hit's matches. */
    private readonly place: number,
  ) {}

  get match(): SearchMatch {
    return this.hit.matches[this.place]!;
  }
}

/** The field of each of a hit's matches: told by a hit whose matches are built on demand, without building them. */
function matchFields(hit: SearchHit): readonly SearchMatchField[] {
  return hit.matchFields ?? hit.matches.map((match) => match.field);
}

/** The matches of a hit that get a row: all but the title match. */
export function listedMatches(hit: SearchHit): SearchMatch[] {
  return hit.matches.filter((match) => match.field !== "title");
}

/** How many matches of a hit get a row, without listing them. */
export function listedMatchCount(hit: SearchHit): number {
  let count = 0;
  for (const field of matchFields(hit)) if (field !== "title") count += 1;
  return count;
}

/** Whether a match shows its line: content and property matches. */
export function showsLine(match: SearchMatch): boolean {
  return (match.field === "content" || match.field === "property") && match.line !== undefined;
}

/** The result rows: a row per file, followed (unless collapsed) by a row per listed match. */
export function searchRows(hits: readonly SearchHit[], collapsed: ReadonlySet<string>): SearchRow[] {
  const rows: SearchRow[] = [];
  for (const hit of hits) {
    if (collapsed.size > 0 && collapsed.has(hit.path)) {
      const count = listedMatchCount(hit);
      rows.push({ kind: "file", key: "f:" + hit.path, hit, count, collapsed: count > 0 });
      continue;
    }
    // The file row goes first; its count is known once its matches are listed after it.
    const at = rows.length;
    rows.push(FILE_ROW_PLACE);
    let prefix: string | null = null;
    let index = 0;
    const fields = matchFields(hit);
    for (let place = 0; place < fields.length; place++) {
      if (fields[place] === "title") continue;
      prefix ??= "m:" + hit.path + ":";
      rows.push(new MatchRow(prefix + index, hit, index, place));
      index += 1;
    }
    rows[at] = { kind: "file", key: "f:" + hit.path, hit, count: index, collapsed: false };
  }
  return rows;
}

/** Holds a file row's place in `searchRows` until its count is known. */
const FILE_ROW_PLACE: SearchRow = { kind: "file", key: "", hit: { path: "", title: "", score: 0, matches: [] }, count: 0, collapsed: false };

/** What the panel's header tells of a result: its status line and the files with listed matches. */
export interface SearchSummary {
  readonly status: string;
  /** The paths of the hits that have listed matches, the ones a file row folds. */
  readonly foldable: readonly string[];
}

/** The status and foldable files of `hits`, in one pass over them. */
export function searchSummary(hits: readonly SearchHit[]): SearchSummary {
  let matches = 0;
  const foldable: string[] = [];
  for (const hit of hits) {
    const count = listedMatchCount(hit);
    matches += count;
    if (count > 0) foldable.push(hit.path);
  }
  return { status: statusText(matches, hits.length, true), foldable };
}

function statusText(matches: number, files: number, withLimit: boolean): string {
  const text = `${countLabel(matches, "match", "matches")} in ${countLabel(files, "file")}`;
  return withLimit && files >= SEARCH_LIMIT ? `${text} (first ${SEARCH_LIMIT} shown)` : text;
}

/** "3 matches in 1 file", with " (first 200 shown)" when the search hit its limit and `withLimit` is set. */
export function searchStatus(hits: readonly SearchHit[], withLimit = true): string {
  const matches = hits.reduce((sum, hit) => sum + listedMatchCount(hit), 0);
  return statusText(matches, hits.length, withLimit);
}

/** The results as Markdown for the clipboard: the query, the status, and a wikilink per file with its matches. */
export function searchResultsText(query: string, hits: readonly SearchHit[]): string {
  const lines = [`Search: ${query}`, searchStatus(hits, false), ""];
  for (const hit of hits) {
    lines.push(`- [[${hit.path.replace(/\.md$/, "")}]]`);
    for (const match of listedMatches(hit)) {
      lines.push(showsLine(match) ? `  - L${match.line! + 1}: ${match.snippet}` : `  - ${FIELD_LABELS[match.field]}: ${match.snippet}`);
    }
  }
  return lines.join("\n");
}

/** The query that finds notes with a tag (nested tags included). */
export function tagSearchQuery(tag: string): string {
  return "tag:#" + tag.replace(/^#/, "");
}
