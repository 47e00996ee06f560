// The records the note grammar produces. Positions are UTF-16 indices into the
// note's whole text; line numbers count the "\n" before a position.

/** A frontmatter mapping as parsed: a null-prototype object, so keys such as `__proto__` are plain data. */
export type FrontmatterData = Record<string, unknown>;

/** Where a link points inside its target note: a heading or a block id. */
export type LinkSubpath = { heading: string } | { block: string };

/** The size written after the last "|" of an embed, such as 300 or 300x200. */
export interface LinkSize {
  width: number;
  height?: number;
}

/** One link of a note, a wikilink or a Markdown link, plain or embedded. */
export interface NoteLink {
  kind: "wikilink" | "markdown";
  embed: boolean;
  /** The link's source text. */
  raw: string;
  /** Path or name as written, trimmed; percent-decoded for Markdown links; the whole destination for external links. */
  target: string;
  /** Only Markdown links whose destination has a URL scheme or starts with "//" are external. */
  external: boolean;
  line: number;
  start: number;
  /** Exclusive. */
  end: number;
  subpath?: LinkSubpath;
  alias?: string;
  size?: LinkSize;
}

/** A heading of a note; `text` is plain text in a parsed note and the raw inline Markdown in a bare scan. */
export interface HeadingInfo {
  level: number;
  text: string;
  /** For a setext heading, the line where its paragraph starts. */
  line: number;
  /** Unique within the note. */
  slug: string;
}

/** A "^id" block marker and the text of the block it names. */
export interface BlockInfo {
  id: string;
  line: number;
  text: string;
}

/** A list item with a "[c]" box. */
export interface TaskInfo {
  line: number;
  /** The status character is not a space. */
  done: boolean;
  status: string;
  text: string;
}

/** A "#tag" in the body. */
export interface InlineTag {
  /** Normalised. */
  tag: string;
  line: number;
  /** At the "#". */
  start: number;
  end: number;
}

/** The kinds of text that mention search and comment stripping leave alone. */
export type SkipKind = "code" | "math" | "comment" | "link" | "tag" | "url";

/** A range of the body that holds code, math, a comment, a link, a tag or a bare URL. */
export interface SkipRange {
  start: number;
  end: number;
  kind: SkipKind;
}

/** What the body scan finds. */
export interface ScanResult {
  links: NoteLink[];
  tags: InlineTag[];
  headings: HeadingInfo[];
  blocks: BlockInfo[];
  tasks: TaskInfo[];
  /** Empty unless the scan was asked to collect them. */
  skips: SkipRange[];
}

/** Options of `scanMarkdown`. */
export interface ScanOptions {
  collectSkips?: boolean;
}

/** Everything the index keeps about one note. */
export interface ParsedNote {
  frontmatter: FrontmatterData;
  frontmatterRaw: string | null;
  frontmatterError: string | null;
  bodyStart: number;
  bodyStartLine: number;
  title: string;
  aliases: string[];
  tags: string[];
  inlineTags: InlineTag[];
  links: NoteLink[];
  headings: HeadingInfo[];
  blocks: BlockInfo[];
  tasks: TaskInfo[];
  wordCount: number;
  charCount: number;
}

/** Word and character counts. */
export interface Counts {
  words: number;
  chars: number;
}

/** Where the frontmatter block lies and what it holds. */
export interface FrontmatterInfo {
  exists: boolean;
  raw: string | null;
  data: FrontmatterData;
  error: string | null;
  rawStart: number;
  rawEnd: number;
  closeStart: number;
  bodyStart: number;
  bodyStartLine: number;
  eol: "\r\n" | "\n";
  bom: boolean;
}

/** The property kinds the properties editor and the databases tell apart. */
export type PropertyType =
  | "tags"
  | "aliases"
  | "checkbox"
  | "number"
  | "list"
  | "date"
  | "datetime"
  | "link"
  | "text"
  | "unknown";

/** One unlinked mention of a name in a note. */
export interface Mention {
  needle: string;
  line: number;
  start: number;
  end: number;
}
