import {
  Composer,
  Parser,
  YAMLParseError,
  isMap,
  isScalar,
  stringify,
  type Document,
  type DocumentOptions,
  type ParseOptions,
  type SchemaOptions,
} from "yaml";
import { simpleFrontmatterData } from "./simpleFrontmatter";
import type { FrontmatterData, FrontmatterInfo } from "./types";

/** Alias expansions allowed when a frontmatter document is turned into values, against "billion laughs" files. */
export const FRONTMATTER_MAX_ALIAS_COUNT = 100;

/** How frontmatter is parsed for reading and for editing alike. */
export const FRONTMATTER_PARSE_OPTIONS: ParseOptions & DocumentOptions & SchemaOptions = {
  uniqueKeys: false,
  prettyErrors: false,
  logLevel: "error",
};

const NOT_A_MAPPING = "Frontmatter must be a key/value mapping";

/** Frontmatter longer than this (in UTF-16 code units, about 1 MiB of text) is reported as an error, not parsed. */
export const FRONTMATTER_MAX_LENGTH = 1024 * 1024;
const TOO_LARGE = "Frontmatter is larger than 1 MiB and is not read";

/** The error `updateFrontmatter` raises when a note's frontmatter cannot be edited. */
export class FrontmatterError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "FrontmatterError";
  }
}

/** The YAML library's stringify, for packages that write new frontmatter. */
export const yamlStringify: typeof stringify = stringify;

/** The located block, before any YAML is parsed. */
export interface FrontmatterBlock {
  exists: boolean;
  rawStart: number;
  rawEnd: number;
  closeStart: number;
  bodyStart: number;
  eol: "\r\n" | "\n";
  bom: boolean;
}

function isBlankRun(text: string, from: number, to: number): boolean {
  for (let index = from; index < to; index++) {
    const code = text.charCodeAt(index);
    if (code !== 0x20 && code !== 0x09) return false;
  }
  return true;
}

function firstLineEol(text: string): "\r\n" | "\n" {
  const lineFeed = text.indexOf("\n");
  return lineFeed > 0 && text.charCodeAt(lineFeed - 1) === 0x0d ? "\r\n" : "\n";
}

/** Finds the frontmatter fences without parsing the YAML between them. */
export function locateFrontmatter(text: string): FrontmatterBlock {
  const bom = text.charCodeAt(0) === 0xfeff;
  const offset = bom ? 1 : 0;
  const absent: FrontmatterBlock = {
    exists: false,
    rawStart: -1,
    rawEnd: -1,
    closeStart: -1,
    bodyStart: offset,
    eol: firstLineEol(text),
    bom,
  };
  if (!text.startsWith("---", offset)) return absent;
  const openBreak = text.indexOf("\n", offset + 3);
  if (openBreak < 0) return absent;
  const openContentEnd = text.charCodeAt(openBreak - 1) === 0x0d ? openBreak - 1 : openBreak;
  if (!isBlankRun(text, offset + 3, openContentEnd)) return absent;
  const eol = openContentEnd < openBreak ? "\r\n" : "\n";
  const rawStart = openBreak + 1;
  let lineStart = rawStart;
  while (lineStart <= text.length) {
    let lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    const contentEnd = lineEnd > lineStart && text.charCodeAt(lineEnd - 1) === 0x0d ? lineEnd - 1 : lineEnd;
    if (
      contentEnd - lineStart >= 3 &&
      (text.startsWith("---", lineStart) || text.startsWith("...", lineStart)) &&
      isBlankRun(text, lineStart + 3, contentEnd)
    ) {
      // The line break before the closing line belongs to neither the YAML nor the fence.
      let rawEnd = lineStart;
      if (rawEnd > rawStart) {
        rawEnd--;
        if (rawEnd > rawStart && text.charCodeAt(rawEnd - 1) === 0x0d) rawEnd--;
      }
      const bodyStart = lineEnd < text.length ? lineEnd + 1 : text.length;
      return { exists: true, rawStart, rawEnd, closeStart: lineStart, bodyStart, eol, bom };
    }
    if (lineEnd >= text.length) break;
    lineStart = lineEnd + 1;
  }
  return absent;
}

function firstLine(message: string): string {
  const line = message.split("\n", 1)[0];
  return line || "Invalid YAML";
}

function isPlainObject(value: unknown): value is object {
  if (value === null || typeof value !== "object") return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/** Copies parsed YAML values into null-prototype objects, so keys from files never reach a prototype. */
export function toSafeData(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(toSafeData);
  if (value instanceof Map || value instanceof Set || isPlainObject(value)) {
    const safe: Record<string, unknown> = Object.create(null);
    if (value instanceof Map) {
      for (const [key, item] of value) safe[String(key)] = toSafeData(item);
    } else if (value instanceof Set) {
      for (const key of value) safe[String(key)] = null;
    } else {
      for (const key of Object.keys(value)) safe[key] = toSafeData((value as Record<string, unknown>)[key]);
    }
    return safe;
  }
  return value;
}

type Token = ReturnType<Parser["parse"]> extends Generator<infer T> ? T : never;

/** The parser's tokens up to and including its first error token: the rest only adds more errors. */
function* untilFirstErrorToken(tokens: Iterable<Token>): Generator<Token> {
  for (const token of tokens) {
    yield token;
    if (token.type === "error") return;
  }
}

/**
 * Parses YAML frontmatter text into a document with the shared options, as
 * the library's `parseDocument` does for text without errors. Only the first
 * error is ever read, so the parse stops at the parser's first error token
 * (everything after it only adds errors) and records errors without stack
 * traces. Broken text then costs time in proportion to where its first stray
 * token is, not hundreds of thousands of error objects with their stacks.
 */
export function parseFrontmatterDocument(raw: string): Document {
  const parser = new Parser();
  const composer = new Composer(FRONTMATTER_PARSE_OPTIONS);
  const stackLimit = Error.stackTraceLimit;
  Error.stackTraceLimit = 0;
  try {
    let document: Document | null = null;
    for (const composed of composer.compose(untilFirstErrorToken(parser.parse(raw)), true, raw.length)) {
      if (!document) document = composed as Document;
      else {
        if (document.errors.length === 0) {
          const range = composed.range;
          document.errors.push(
            new YAMLParseError([range[0], range[1]], "MULTIPLE_DOCS", "Source contains multiple documents; please use YAML.parseAllDocuments()"),
          );
        }
        break;
      }
    }
    // The composer always ends with a document when asked to.
    return document as Document;
  } finally {
    Error.stackTraceLimit = stackLimit;
  }
}

/** A frontmatter block's YAML read once: the parsed document (null when it could not be read), its mapping as data, or an error text. */
export interface FrontmatterReading {
  document: Document | null;
  data: FrontmatterData;
  error: string | null;
}

/** Parses the YAML text of a frontmatter block, keeping the document for edits. */
export function readFrontmatterYaml(raw: string): FrontmatterReading {
  const empty = (): FrontmatterData => Object.create(null);
  if (raw.length > FRONTMATTER_MAX_LENGTH) return { document: null, data: empty(), error: TOO_LARGE };
  let document: Document | null = null;
  try {
    document = parseFrontmatterDocument(raw);
    if (document.errors.length > 0) return { document, data: empty(), error: firstLine(document.errors[0].message) };
    const contents = document.contents;
    if (contents === null || (isScalar(contents) && contents.value === null && raw.trim() === "")) {
      return { document, data: empty(), error: null };
    }
    if (!isMap(contents)) return { document, data: empty(), error: NOT_A_MAPPING };
    const value = document.toJS({ maxAliasCount: FRONTMATTER_MAX_ALIAS_COUNT });
    return { document, data: toSafeData(value) as FrontmatterData, error: null };
  } catch (error) {
    const message = error instanceof Error ? error.message : "";
    return { document, data: empty(), error: firstLine(message) };
  }
}

function countLineFeeds(text: string, end: number): number {
  let count = 0;
  let index = text.indexOf("\n");
  while (index >= 0 && index < end) {
    count++;
    index = text.indexOf("\n", index + 1);
  }
  return count;
}

/** Locates and parses a note's frontmatter. Never throws: problems are reported in `error`. */
export function parseFrontmatter(text: string): FrontmatterInfo {
  const source = typeof text === "string" ? text : "";
  const block = locateFrontmatter(source);
  if (!block.exists) {
    return {
      exists: false,
      raw: null,
      data: Object.create(null),
      error: null,
      rawStart: -1,
      rawEnd: -1,
      closeStart: -1,
      bodyStart: block.bodyStart,
      bodyStartLine: 0,
      eol: block.eol,
      bom: block.bom,
    };
  }
  const raw = source.slice(block.rawStart, block.rawEnd);
  // Plain "key: value" frontmatter is read without the YAML library, to the same data.
  const simple = raw.length <= FRONTMATTER_MAX_LENGTH ? simpleFrontmatterData(raw) : null;
  const { data, error } = simple !== null ? { data: simple, error: null } : readFrontmatterYaml(raw);
  return {
    exists: true,
    raw,
    data,
    error,
    rawStart: block.rawStart,
    rawEnd: block.rawEnd,
    closeStart: block.closeStart,
    bodyStart: block.bodyStart,
    bodyStartLine: countLineFeeds(source, block.bodyStart),
    eol: block.eol,
    bom: block.bom,
  };
}

/** The frontmatter's YAML text and the body after it, without parsing values. */
export function splitFrontmatter(text: string): { raw: string | null; body: string; bodyStart: number; error: string | null } {
  const info = parseFrontmatter(text);
  const source = typeof text === "string" ? text : "";
  return { raw: info.raw, body: source.slice(info.bodyStart), bodyStart: info.bodyStart, error: info.error };
}
