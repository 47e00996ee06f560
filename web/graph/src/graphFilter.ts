/** What one term of a graph filter tests. */
export type GraphFilterKind = "text" | "tag" | "path" | "file";

/** One term of a graph filter; `value` is lower-case. */
export interface GraphFilterTerm {
  readonly negated: boolean;
  readonly kind: GraphFilterKind;
  readonly value: string;
}

/** What a filter is matched against: a node's title, its path and its tags. */
export interface GraphFilterSubject {
  readonly title: string;
  readonly path?: string;
  readonly tags: readonly string[];
}

/** A compiled filter; a filter without terms matches everything. */
export interface GraphFilter {
  readonly terms: readonly GraphFilterTerm[];
  readonly isEmpty: boolean;
  matches(subject: GraphFilterSubject): boolean;
}

// An optional "-", an optional prefix, then a quoted phrase or a run of non-blanks.
// Each alternative consumes at least one character, so the scan is linear.
const TERM_PATTERN = /(-?)(?:(tag|path|file):)?(?:"([^"]*)"|(\S+))/giy;
const BARE_PREFIXES = new Set(["tag:", "path:", "file:"]);

/** Reads the graph's filter language: `tag:#x`, `path:Daily`, `file:x`, `"a phrase"`, words, each negated by "-". */
export function parseGraphFilter(text: string): GraphFilterTerm[] {
  const terms: GraphFilterTerm[] = [];
  let at = 0;
  while (at < text.length) {
    while (at < text.length && /\s/.test(text[at])) at += 1;
    if (at >= text.length) break;
    TERM_PATTERN.lastIndex = at;
    const match = TERM_PATTERN.exec(text);
    if (!match) break;
    at = TERM_PATTERN.lastIndex;
    const negated = match[1] === "-";
    const prefix = match[2]?.toLowerCase();
    let value = (match[3] ?? match[4] ?? "").trim().toLowerCase();
    let kind: GraphFilterKind = prefix === "tag" || prefix === "path" || prefix === "file" ? prefix : "text";
    if (kind === "text") {
      if (BARE_PREFIXES.has(value)) continue;
      if (value.startsWith("#")) kind = "tag";
    }
    if (kind === "tag" && value.startsWith("#")) value = value.slice(1);
    if (value === "") continue;
    terms.push({ negated, kind, value });
  }
  return terms;
}

function tagMatches(tags: readonly string[], value: string): boolean {
  for (const raw of tags) {
    let tag = raw.toLowerCase();
    if (tag.startsWith("#")) tag = tag.slice(1);
    if (tag === value || tag.startsWith(`${value}/`)) return true;
  }
  return false;
}

function baseOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? path : path.slice(slash + 1);
}

function termMatches(term: GraphFilterTerm, title: string, path: string, subject: GraphFilterSubject): boolean {
  switch (term.kind) {
    case "tag":
      return tagMatches(subject.tags, term.value);
    case "path":
      return path.includes(term.value);
    case "file":
      return title.includes(term.value) || (path !== "" && baseOf(path).includes(term.value));
    case "text":
      return title.includes(term.value) || path.includes(term.value);
  }
}

/** Compiles filter text (or terms) into a predicate over nodes. */
export function compileGraphFilter(input: string | readonly GraphFilterTerm[]): GraphFilter {
  const terms = typeof input === "string" ? parseGraphFilter(input) : input;
  return {
    terms,
    isEmpty: terms.length === 0,
    matches(subject) {
      if (terms.length === 0) return true;
      const title = subject.title.toLowerCase();
      const path = (subject.path ?? "").toLowerCase();
      for (const term of terms) {
        if (termMatches(term, title, path, subject) === term.negated) return false;
      }
      return true;
    },
  };
}
