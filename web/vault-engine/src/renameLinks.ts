import { baseName, parentPath, relativeLinkPath } from "@corvane/shared-types";
import { decodeLinkPath, type NoteLink } from "@corvane/markdown";
import { resolveLinkTarget, resolveWikiTarget, shortestLinkSuffix, type LinkLookup } from "./linkResolution";
import { encodeLinkPath } from "./linkText";
import { firstInCodeUnitOrder } from "./pathMultiMap";

/** One replacement in a text: `text` in place of the range from `start` to `end`. */
export interface TextEdit {
  start: number;
  end: number;
  text: string;
}

/** One changed line of a rename preview. */
export interface RenamePreviewChange {
  line: number;
  before: string;
  after: string;
}

/** The changes a rename would make to one file. */
export interface RenamePreviewFile {
  file: string;
  changes: RenamePreviewChange[];
}

/** What a rename would change, without changing it. */
export interface RenamePreview {
  from: string;
  to: string;
  updates: RenamePreviewFile[];
}

/** What a rename did. */
export interface RenameResult {
  from: string;
  to: string;
  /** Files whose links were rewritten, at their paths after the rename. */
  updatedFiles: string[];
}

/** The index lookups `RenameView` reads through. */
export interface RenameBase extends LinkLookup {
  /** Every indexed path equal to the lower-case path in any letter case. */
  pathsCI(lowerPath: string): Iterable<string>;
}

function endsWithMd(text: string): boolean {
  return text.length >= 3 && text.slice(-3).toLowerCase() === ".md";
}

function withoutMd(text: string): string {
  return endsWithMd(text) ? text.slice(0, -3) : text;
}

/**
 * The index as it will be after a set of moves: a moved file is found only
 * under its new path, new lower-case path and new name; alias holders follow
 * their notes. Lookups cost the size of the moves, not of the vault.
 */
export class RenameView implements LinkLookup {
  private readonly byNewLower = new Map<string, string[]>();
  private readonly byNewName = new Map<string, string[]>();

  constructor(
    private readonly base: RenameBase,
    readonly moves: ReadonlyMap<string, string>,
  ) {
    for (const target of moves.values()) {
      push(this.byNewLower, target.toLowerCase(), target);
      push(this.byNewName, baseName(target).toLowerCase(), target);
    }
  }

  pathCI(path: string): string | undefined {
    const movedHere = [...this.moved(this.byNewLower, path.toLowerCase())];
    if (movedHere.includes(path)) return path;
    const stayed = [...this.base.pathsCI(path.toLowerCase())].filter((candidate) => !this.moves.has(candidate));
    if (stayed.includes(path)) return path;
    return firstInCodeUnitOrder([...stayed, ...movedHere]);
  }

  byBasename(lowerName: string): Iterable<string> {
    const stayed = [...this.base.byBasename(lowerName)].filter((path) => !this.moves.has(path));
    return [...stayed, ...this.moved(this.byNewName, lowerName)];
  }

  byAlias(lowerAlias: string): Iterable<string> {
    return [...this.base.byAlias(lowerAlias)].map((path) => this.moves.get(path) ?? path);
  }

  private moved(map: Map<string, string[]>, key: string): string[] {
    return map.get(key) ?? [];
  }
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

/** What link rewriting knows of a rename: the moves and the index before and after them. */
export interface RenameContext {
  moves: ReadonlyMap<string, string>;
  before: LinkLookup;
  after: LinkLookup;
}

/** The range of a wikilink's target text, without the blanks around it. */
function wikiTargetSpan(content: string, link: NoteLink): { start: number; end: number } {
  const innerStart = link.start + (link.embed ? 3 : 2);
  const innerEnd = link.end - 2;
  let cut = innerStart;
  while (cut < innerEnd) {
    const code = content.charCodeAt(cut);
    if (code === 0x23 || code === 0x7c) break;
    cut++;
  }
  // A "\" before the "|" keeps a link inside a table row; it is not part of the target.
  if (cut < innerEnd && content.charCodeAt(cut) === 0x7c && cut > innerStart && content.charCodeAt(cut - 1) === 0x5c) cut--;
  let start = innerStart;
  let end = cut;
  while (start < end && /\s/.test(content[start])) start++;
  while (end > start && /\s/.test(content[end - 1])) end--;
  return { start, end };
}

/**
 * The range of a Markdown link's destination inside the parentheses (inside
 * "<" and ">" for the angle form); null when the text does not read as a link.
 */
function markdownDestinationSpan(content: string, link: NoteLink): { start: number; end: number; angle: boolean } | null {
  let index = link.start + (link.embed ? 1 : 0);
  if (content[index] !== "[") return null;
  let depth = 0;
  for (; index < link.end; index++) {
    const character = content[index];
    if (character === "\\") {
      index++;
      continue;
    }
    if (character === "[") depth++;
    else if (character === "]" && --depth === 0) break;
  }
  if (content[index] !== "]" || content[index + 1] !== "(") return null;
  index += 2;
  while (index < link.end && (content[index] === " " || content[index] === "\t")) index++;
  if (content[index] === "<") {
    const start = index + 1;
    for (index = start; index < link.end; index++) {
      if (content[index] === "\\") index++;
      else if (content[index] === ">") return { start, end: index, angle: true };
    }
    return null;
  }
  const start = index;
  let parens = 0;
  for (; index < link.end; index++) {
    const code = content.charCodeAt(index);
    if (code <= 0x20 || code === 0x7f) break;
    if (code === 0x5c) {
      index++;
      continue;
    }
    if (code === 0x28) parens++;
    else if (code === 0x29) {
      if (parens === 0) break;
      parens--;
    }
  }
  return { start, end: Math.min(index, link.end), angle: false };
}

/** The wikilink text that reaches the new place of a target. */
export function newWikiTarget(oldText: string, oldPath: string, newPath: string, newFrom: string, after: LinkLookup): string {
  const newBare = withoutMd(newPath);
  let text: string;
  if (oldText.includes("/") && withoutMd(oldText).toLowerCase() === withoutMd(oldPath).toLowerCase()) {
    text = newBare;
  } else {
    text = shortestLinkSuffix(after, newPath, newFrom);
    if (oldText.includes("/") && !text.includes("/") && newBare.includes("/")) {
      const lastTwo = newBare.split("/").slice(-2).join("/");
      text = resolveWikiTarget(after, newFrom, lastTwo)?.path === newPath ? lastTwo : newBare;
    }
  }
  if (endsWithMd(newPath) && endsWithMd(oldText)) text += newPath.slice(-3);
  return text;
}

/** The Markdown destination that reaches the new place of a target from the note's new place. */
export function newMarkdownDest(oldDest: string, newPath: string, newFrom: string, angle: boolean): string {
  const hash = oldDest.indexOf("#");
  const fragment = hash < 0 ? "" : oldDest.slice(hash);
  const oldTarget = decodeLinkPath(hash < 0 ? oldDest : oldDest.slice(0, hash));
  const path = endsWithMd(oldTarget) ? newPath : withoutMd(newPath);
  let result = oldTarget.startsWith("/") ? "/" + path : relativeLinkPath(parentPath(newFrom), path);
  if (oldTarget.startsWith("./") && !result.startsWith("../") && !result.startsWith("/")) result = "./" + result;
  const encoded = angle ? result.replace(/</g, "%3C").replace(/>/g, "%3E") : encodeLinkPath(result);
  return encoded + fragment;
}

/**
 * The smallest edits that make a note's links reach their targets again after
 * the moves; `notePath` is the note's path before them. Links that still reach
 * the right file are left as written.
 */
export function rewriteNoteLinks(content: string, links: readonly NoteLink[], notePath: string, context: RenameContext): TextEdit[] {
  const edits: TextEdit[] = [];
  const newFrom = context.moves.get(notePath) ?? notePath;
  for (const link of links) {
    if (link.external || link.target === "") continue;
    if (content.slice(link.start, link.end) !== link.raw) continue;
    const format = link.kind === "markdown" ? "markdown" : "wikilink";
    const before = resolveLinkTarget(context.before, notePath, link.target, format);
    if (!before) continue;
    const newTarget = context.moves.get(before.path) ?? before.path;
    if (newTarget === before.path && newFrom === notePath) continue;
    if (resolveLinkTarget(context.after, newFrom, link.target, format)?.path === newTarget) continue;
    if (link.kind === "wikilink") {
      const span = wikiTargetSpan(content, link);
      const oldText = content.slice(span.start, span.end);
      const text = newWikiTarget(oldText, before.path, newTarget, newFrom, context.after);
      if (text !== oldText) edits.push({ start: span.start, end: span.end, text });
    } else {
      const span = markdownDestinationSpan(content, link);
      if (!span) continue;
      const oldDest = content.slice(span.start, span.end);
      const text = newMarkdownDest(oldDest, newTarget, newFrom, span.angle);
      if (text !== oldDest) edits.push({ start: span.start, end: span.end, text });
    }
  }
  return edits;
}

const JSON_STRING = /"(?:[^"\\]|\\.)*"/g;
const MEMBER_SEPARATOR = /\s*:\s*/y;

/**
 * Edits that point a canvas's file cards at the moved files: every member
 * "file" whose string names a moved path gets the new path; nothing else of
 * the text changes.
 */
export function rewriteCanvasFileRefs(text: string, moves: ReadonlyMap<string, string>): TextEdit[] {
  const edits: TextEdit[] = [];
  JSON_STRING.lastIndex = 0;
  for (let match = JSON_STRING.exec(text); match; match = JSON_STRING.exec(text)) {
    const keyEnd = match.index + match[0].length;
    MEMBER_SEPARATOR.lastIndex = keyEnd;
    const separator = MEMBER_SEPARATOR.exec(text);
    if (!separator || !text.slice(keyEnd, keyEnd + separator[0].length).includes(":")) continue;
    const valueStart = keyEnd + separator[0].length;
    if (text[valueStart] !== '"') continue;
    JSON_STRING.lastIndex = valueStart;
    const value = JSON_STRING.exec(text);
    if (!value || value.index !== valueStart) break;
    if (decodeJsonString(match[0]) !== "file") continue;
    const target = decodeJsonString(value[0]);
    const moved = target === null ? undefined : moves.get(target);
    if (moved !== undefined) edits.push({ start: valueStart, end: valueStart + value[0].length, text: JSON.stringify(moved) });
  }
  return edits;
}

function decodeJsonString(literal: string): string | null {
  try {
    const value = JSON.parse(literal) as unknown;
    return typeof value === "string" ? value : null;
  } catch {
    return null;
  }
}

/** Applies edits that do not overlap, from the last to the first. */
export function applyTextEdits(text: string, edits: readonly TextEdit[]): string {
  const ordered = [...edits].sort((a, b) => b.start - a.start);
  let result = text;
  for (const edit of ordered) result = result.slice(0, edit.start) + edit.text + result.slice(edit.end);
  return result;
}

function lineStartAt(text: string, offset: number): number {
  return text.lastIndexOf("\n", offset - 1) + 1;
}

function lineEndAt(text: string, offset: number): number {
  const end = text.indexOf("\n", offset);
  return end < 0 ? text.length : end;
}

function withoutCarriageReturn(line: string): string {
  return line.endsWith("\r") ? line.slice(0, -1) : line;
}

/** A file's edits as whole lines before and after, by line number. */
export function renamePreviewFile(file: string, text: string, edits: readonly TextEdit[]): RenamePreviewFile {
  const byLine = new Map<number, TextEdit[]>();
  let line = 0;
  let counted = 0;
  for (const edit of [...edits].sort((a, b) => a.start - b.start)) {
    for (; counted < edit.start; counted++) if (text.charCodeAt(counted) === 10) line++;
    push(byLine, line, edit);
  }
  const changes: RenamePreviewChange[] = [];
  for (const [number, lineEdits] of [...byLine].sort((a, b) => a[0] - b[0])) {
    const start = lineStartAt(text, lineEdits[0].start);
    const end = lineEndAt(text, Math.max(...lineEdits.map((edit) => edit.end)));
    const before = text.slice(start, end);
    const after = applyTextEdits(
      before,
      lineEdits.map((edit) => ({ start: edit.start - start, end: edit.end - start, text: edit.text })),
    );
    changes.push({ line: number, before: withoutCarriageReturn(before), after: withoutCarriageReturn(after) });
  }
  return { file, changes };
}
