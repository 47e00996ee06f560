// The pieces of the note grammar the renderer builds on: wikilinks, Markdown
// link destinations, frontmatter, comments and heading slugs.
// TEMPORARY local forms until the grammar module's exports land.

export type LinkSubpath = { heading: string } | { block: string };

export interface WikilinkMatch {
  embed: boolean;
  raw: string;
  target: string;
  subpath?: LinkSubpath;
  alias?: string;
  size?: { width: number; height?: number };
  start: number;
  end: number;
}

const LINK_SIZE_PATTERN = /^(\d{1,5})(?:x(\d{1,5}))?$/;

export function parseLinkSubpath(text: string): LinkSubpath | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return undefined;
  if (trimmed.startsWith("^")) {
    const block = trimmed.slice(1).trim();
    return block ? { block } : undefined;
  }
  if (!trimmed.includes("#")) return { heading: trimmed };
  const pieces = trimmed.split("#").map((piece) => piece.trim()).filter((piece) => piece !== "");
  return pieces.length ? { heading: pieces[pieces.length - 1] } : undefined;
}

export function parseWikilink(text: string, pos: number, limit = text.length): WikilinkMatch | null {
  let i = pos;
  const embed = text[i] === "!";
  if (embed) i++;
  if (text[i] !== "[" || text[i + 1] !== "[") return null;
  const innerStart = i + 2;
  let j = innerStart;
  while (j < limit && text[j] !== "]") {
    if (text[j] === "[" || text[j] === "\n" || text[j] === "\r") return null;
    j++;
  }
  if (j >= limit || text[j + 1] !== "]" || j + 1 >= limit) return null;
  const inner = text.slice(innerStart, j);
  const bar = inner.indexOf("|");
  let targetPart = bar < 0 ? inner : inner.slice(0, bar);
  if (targetPart.endsWith("\\")) targetPart = targetPart.slice(0, -1);
  const hash = targetPart.indexOf("#");
  const target = (hash < 0 ? targetPart : targetPart.slice(0, hash)).trim();
  const subpath = hash < 0 ? undefined : parseLinkSubpath(targetPart.slice(hash + 1));
  if (target === "" && !subpath) return null;
  const link: WikilinkMatch = { embed, raw: text.slice(pos, j + 2), target, start: pos, end: j + 2 };
  if (subpath) link.subpath = subpath;
  if (bar >= 0) {
    const aliasText = inner.slice(bar + 1);
    if (embed) {
      const pieces = aliasText.split("|");
      const size = LINK_SIZE_PATTERN.exec(pieces[pieces.length - 1].trim());
      if (size) {
        pieces.pop();
        link.size = { width: Number(size[1]) };
        if (size[2] !== undefined) link.size.height = Number(size[2]);
      }
      const alias = pieces.join("|").trim();
      if (alias) link.alias = alias;
    } else {
      link.alias = aliasText;
    }
  }
  return link;
}

export function decodeLinkPath(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text.replace(/(?:%[0-9a-fA-F]{2})+/g, (run) => {
      try {
        return decodeURIComponent(run);
      } catch {
        return run;
      }
    });
  }
}

export function hasUrlScheme(text: string): boolean {
  return /^[A-Za-z][A-Za-z0-9+.-]+:/.test(text);
}

export type LinkDestination =
  | { external: true; target: string }
  | { external: false; target: string; subpath?: LinkSubpath };

export function classifyLinkDestination(dest: string): LinkDestination | null {
  if (hasUrlScheme(dest) || dest.startsWith("//")) return { external: true, target: dest };
  const decoded = decodeLinkPath(dest);
  const hash = decoded.indexOf("#");
  const target = (hash < 0 ? decoded : decoded.slice(0, hash)).trim();
  const subpath = hash < 0 ? undefined : parseLinkSubpath(decoded.slice(hash + 1));
  if (target === "" && !subpath) return null;
  return subpath ? { external: false, target, subpath } : { external: false, target };
}

export function splitFrontmatter(text: string): { body: string; bodyStart: number } {
  const offset = text.startsWith("\ufeff") ? 1 : 0;
  const firstBreak = text.indexOf("\n", offset);
  const firstLine = text.slice(offset, firstBreak < 0 ? text.length : firstBreak).replace(/\r$/, "");
  if (firstBreak < 0 || !/^---[ \t]*$/.test(firstLine)) return { body: text.slice(offset), bodyStart: offset };
  let lineStart = firstBreak + 1;
  while (lineStart <= text.length) {
    const lineEnd = text.indexOf("\n", lineStart);
    const line = text.slice(lineStart, lineEnd < 0 ? text.length : lineEnd).replace(/\r$/, "");
    if (line.length >= 3 && /^(?:---|\.\.\.)[ \t]*$/.test(line)) {
      const bodyStart = lineEnd < 0 ? text.length : lineEnd + 1;
      return { body: text.slice(bodyStart), bodyStart };
    }
    if (lineEnd < 0) break;
    lineStart = lineEnd + 1;
  }
  return { body: text.slice(offset), bodyStart: offset };
}

/** Comment ranges [start, end) of a body, code aside. */
export function findCommentRanges(text: string): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  let fence: string | null = null;
  let i = 0;
  let lineStart = 0;
  while (lineStart < text.length) {
    let lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    const line = text.slice(lineStart, lineEnd);
    const fenceMatch = /^\s{0,3}(`{3,}|~{3,})/.exec(line);
    if (fence !== null) {
      if (fenceMatch && fenceMatch[1][0] === fence[0] && fenceMatch[1].length >= fence.length && line.trim() === fenceMatch[1]) fence = null;
      lineStart = lineEnd + 1;
      continue;
    }
    if (fenceMatch) {
      fence = fenceMatch[1];
      lineStart = lineEnd + 1;
      continue;
    }
    i = lineStart;
    while (i < lineEnd) {
      if (text[i] === "\\") { i += 2; continue; }
      if (text[i] === "`") {
        let run = 0;
        while (text[i + run] === "`") run++;
        const close = line.indexOf("`".repeat(run), i + run - lineStart);
        i = close < 0 ? i + run : lineStart + close + run;
        continue;
      }
      if (text[i] === "%" && text[i + 1] === "%") {
        const close = text.indexOf("%%", i + 2);
        const end = close < 0 ? text.length : close + 2;
        ranges.push([i, end]);
        if (end > lineEnd) {
          const nextBreak = text.indexOf("\n", end);
          lineEnd = nextBreak < 0 ? text.length : nextBreak;
        }
        i = end;
        continue;
      }
      i++;
    }
    lineStart = lineEnd + 1;
  }
  return ranges;
}

export function slugifyHeading(text: string): string {
  if (/^[A-Za-z0-9 _-]*$/.test(text)) return text.trim().toLowerCase().replace(/ /g, "-");
  return text
    .normalize("NFC")
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\p{M}\s_-]/gu, "")
    .replace(/\s/gu, "-");
}

export class HeadingSlugger {
  private readonly used = new Set<string>();
  private readonly counters = new Map<string, number>();

  slug(text: string): string {
    const base = slugifyHeading(text) || "section";
    if (!this.used.has(base)) {
      this.used.add(base);
      return base;
    }
    let number = this.counters.get(base) ?? 0;
    let candidate: string;
    do {
      number++;
      candidate = `${base}-${number}`;
    } while (this.used.has(candidate));
    this.counters.set(base, number);
    this.used.add(candidate);
    return candidate;
  }
}

export function inlineToPlainText(text: string): string {
  return text
    .replace(/!?\[\[([^\]|#]*)(?:#([^\]|]*))?(?:\|([^\]]*))?\]\]/g, (_m, target: string, sub?: string, alias?: string) =>
      alias?.trim() ? alias : sub ? (target.trim() ? `${target.trim()} > ${sub.replace(/^\^/, "")}` : sub.replace(/^\^/, "")) : target.trim())
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/`+([^`]*)`+/g, (_m, code: string) => code.trim())
    .replace(/<\/?[A-Za-z][^>]*>/g, "")
    .replace(/(\*{1,3}|~~|==)(\S(?:.*?\S)?)\1/g, "$2")
    .replace(/\s+/g, " ")
    .trim();
}
