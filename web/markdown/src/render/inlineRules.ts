// Inline rules of the dialect: wikilinks and embeds, "==highlights==" and math.

import type MarkdownIt from "markdown-it";
import type { StateInline, Token } from "markdown-it";
import { parseWikilink } from "./dialect";
import type { RenderLink } from "./renderTypes";

function wikilinkRule(state: StateInline, silent: boolean): boolean {
  const start = state.pos;
  const char = state.src.charCodeAt(start);
  if (char !== 0x5b /* [ */ && char !== 0x21 /* ! */) return false;
  const match = parseWikilink(state.src, start, state.posMax);
  if (!match) return false;
  if (!silent) {
    const link: RenderLink = { kind: "wikilink", embed: match.embed, raw: match.raw, target: match.target, external: false };
    if (match.subpath) link.subpath = match.subpath;
    if (match.alias !== undefined) link.alias = match.alias;
    if (match.size) link.size = match.size;
    const token = state.push("wikilink", "", 0);
    token.content = match.raw;
    token.meta = { link };
  }
  state.pos = match.end;
  return true;
}

const isBlankOrBreak = (char: string | undefined): boolean =>
  char === " " || char === "\t" || char === "\n" || char === "\r";

// The last search for a closing "==", per inline source: the first closer at or
// after `from` is `at` (-1: none). Whether "==" can close does not depend on the
// opener, so later openers reuse the answer and every search moves forward:
// a long run of openers without closers stays linear.
const markClosers = new WeakMap<StateInline, { from: number; at: number }>();

/** The first "==" at or after `from` that can close a highlight: not after a blank, not before another "=". */
function markCloserFrom(state: StateInline, from: number): number {
  const known = markClosers.get(state);
  if (known && known.from <= from && (known.at < 0 || known.at >= from)) return known.at;
  const { src } = state;
  let close = src.indexOf("==", from);
  while (close >= 0 && (isBlankOrBreak(src[close - 1]) || src[close + 2] === "=")) close = src.indexOf("==", close + 1);
  markClosers.set(state, { from, at: close });
  return close;
}

/** The characters markdown-it's text rule stops at, for the other rules to look at. */
function stopsText(code: number): boolean {
  switch (code) {
    case 0x0a: case 0x21: case 0x23: case 0x24: case 0x25: case 0x26: case 0x2a: case 0x2b: case 0x2d: case 0x3a: case 0x3c:
    case 0x3d: case 0x3e: case 0x40: case 0x5b: case 0x5c: case 0x5d: case 0x5e: case 0x5f: case 0x60: case 0x7b: case 0x7d: case 0x7e:
      return true;
    default:
      return false;
  }
}

function markRule(state: StateInline, silent: boolean): boolean {
  // Asked at every stop of the text rule: the common answer comes first.
  if (state.src.charCodeAt(state.pos) !== 0x3d /* = */) return false;
  const { src, pos: start, posMax: max } = state;
  // With no "==" ahead that can close, no "=" from here on opens a highlight
  // and no other rule takes one: the run of "=" signs and of what the text
  // rule takes between them is text, added at once. A character at a time, a
  // long line of openers built a string of as many pieces.
  if (markCloserFrom(state, start) < 0) {
    let end = start + 1;
    while (end < max) {
      const code = src.charCodeAt(end);
      if (code !== 0x3d && stopsText(code)) break;
      end++;
    }
    if (!silent) state.pending += src.slice(start, end);
    state.pos = end;
    return true;
  }
  if (src[start + 1] !== "=" || src[start + 2] === "=") return false;
  if (start + 2 >= max || isBlankOrBreak(src[start + 2])) return false;
  const close = markCloserFrom(state, start + 2);
  if (close < 0 || close + 2 > max) return false;
  if (!silent) {
    state.push("mark_open", "mark", 1).markup = "==";
    const oldMax = state.posMax;
    state.pos = start + 2;
    state.posMax = close;
    state.md.inline.tokenize(state);
    state.posMax = oldMax;
    state.push("mark_close", "mark", -1).markup = "==";
  }
  state.pos = close + 2;
  return true;
}

// Where a failed search for a closing "$" ended, per inline source: "$" signs
// before it are plain text without a new search, so long lines stay linear.
const mathFailures = new WeakMap<StateInline, number>();

// The last newline found, per inline source: the first newline at or after
// `from` is at `newline` (the source's length when none). Openers ask in
// increasing order, so each stretch of the source is searched once however
// many "$" it holds.
const newlines = new WeakMap<StateInline, { from: number; newline: number }>();

/** The end of the line holding `from`: its newline, or posMax when that comes first. */
function lineEnd(state: StateInline, from: number): number {
  const known = newlines.get(state);
  let newline: number;
  if (known && known.from <= from && from <= known.newline) {
    newline = known.newline;
  } else {
    const found = state.src.indexOf("\n", from);
    newline = found < 0 ? state.src.length : found;
    newlines.set(state, { from, newline });
  }
  return Math.min(newline, state.posMax);
}

/** Letters, digits and blanks: text that no inline rule starts at. */
function isPlainChar(code: number): boolean {
  return (code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5a) || (code >= 0x61 && code <= 0x7a) || code === 0x20 || code === 0x09;
}

/**
 * Takes the "$" at the position, which opens no math, as text together with the
 * plain text after it and every further lone "$" before `plainUpTo` (where no
 * math can open). The text arrives as one piece: a line of many "$" signs would
 * otherwise be built one character at a time, which the engine's strings do
 * not take in linear time.
 */
function plainDollar(state: StateInline, plainUpTo: number, silent: boolean): boolean {
  const { src, pos: start, posMax: max } = state;
  let pos = start + 1;
  while (pos < max) {
    const code = src.charCodeAt(pos);
    if (code === 0x24 /* $ */ ? pos >= plainUpTo || src.charCodeAt(pos + 1) === 0x24 : !isPlainChar(code)) break;
    pos++;
  }
  if (!silent) state.pending += src.slice(start, pos);
  state.pos = pos;
  return true;
}

function mathInlineRule(state: StateInline, silent: boolean): boolean {
  if (state.src.charCodeAt(state.pos) !== 0x24 /* $ */) return false;
  const { src, pos: start } = state;
  if (src[start + 1] === "$") {
    const end = lineEnd(state, start);
    const close = start + 2 < end ? src.indexOf("$$", start + 2) : -1;
    if (close < 0 || close + 2 > end || close === start + 2) {
      if (!silent) state.push("text", "", 0).content = "$$";
      state.pos = start + 2;
      return true;
    }
    if (!silent) {
      const token = state.push("math_inline", "math", 0);
      token.content = src.slice(start + 2, close);
      token.markup = "$$";
      token.meta = { display: true };
    }
    state.pos = close + 2;
    return true;
  }
  const failedUpTo = mathFailures.get(state);
  if (failedUpTo !== undefined && start < failedUpTo) return plainDollar(state, failedUpTo, silent);
  const end = lineEnd(state, start);
  const next = src[start + 1];
  if (next === undefined || start + 1 >= end || next === " " || next === "\t") return plainDollar(state, start + 1, silent);
  let stop = end;
  for (let i = start + 1; i < end; i++) {
    const char = src[i];
    if (char === "`") {
      stop = i;
      break;
    }
    if (char !== "$") continue;
    const before = src[i - 1];
    const after = src[i + 1];
    if (before === " " || before === "\t") continue;
    if (after !== undefined && after >= "0" && after <= "9") continue;
    if (!silent) {
      const token = state.push("math_inline", "math", 0);
      token.content = src.slice(start + 1, i);
      token.markup = "$";
      token.meta = { display: false };
    }
    state.pos = i + 1;
    return true;
  }
  mathFailures.set(state, stop);
  return plainDollar(state, stop, silent);
}

/**
 * The one soft break every paragraph's line ends share. A soft break holds
 * nothing of its own (no content, attributes, map or meta), renders the same
 * wherever it stands, and no later step changes one; its level is rewritten
 * by markdown-it's own joining step, which nothing reads for a soft break.
 * A note of many short lines kept one object per line alive through the
 * parse, which the collector had to copy again and again.
 */
let sharedSoftbreak: Token | null = null;

function softbreakToken(state: StateInline): Token {
  sharedSoftbreak ??= new state.Token("softbreak", "br", 0);
  return sharedSoftbreak;
}

/**
 * markdown-it's line-end rule with the shared soft break: trailing spaces
 * before the line feed are dropped (two or more make a hard break) and the
 * next line's leading blanks are skipped.
 */
function newlineRule(state: StateInline, silent: boolean): boolean {
  let pos = state.pos;
  if (state.src.charCodeAt(pos) !== 0x0a /* \n */) return false;
  if (!silent) {
    const pending = state.pending;
    const last = pending.length - 1;
    if (last >= 0 && pending.charCodeAt(last) === 0x20) {
      if (last >= 1 && pending.charCodeAt(last - 1) === 0x20) {
        let blanks = last - 1;
        while (blanks >= 1 && pending.charCodeAt(blanks - 1) === 0x20) blanks--;
        state.pending = pending.slice(0, blanks);
        state.push("hardbreak", "br", 0);
      } else {
        state.pending = pending.slice(0, -1);
        pushSoftbreak(state);
      }
    } else {
      pushSoftbreak(state);
    }
  }
  pos++;
  const max = state.posMax;
  for (let code = state.src.charCodeAt(pos); pos < max && (code === 0x20 || code === 0x09); code = state.src.charCodeAt(++pos));
  state.pos = pos;
  return true;
}

/** What `state.push` does for a token that opens and closes nothing, with the shared soft break. */
function pushSoftbreak(state: StateInline): void {
  if (state.pending) state.pushPending();
  state.pendingLevel = state.level;
  state.tokens.push(softbreakToken(state));
  state.tokens_meta.push(null);
}

/** Installs the dialect's inline rules, each before the markdown-it rule it must precede. */
export function installInlineRules(md: MarkdownIt, math: boolean): void {
  md.inline.ruler.at("newline", newlineRule);
  md.inline.ruler.before("link", "cr_wikilink", wikilinkRule);
  md.inline.ruler.before("emphasis", "cr_mark", markRule);
  if (math) md.inline.ruler.before("escape", "cr_math_inline", mathInlineRule);
}
