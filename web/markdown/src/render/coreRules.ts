// Core rules of the dialect, run over the whole token stream: callouts, task
// items, heading ids, embed resolution and "^id" block ids.

import type MarkdownIt from "markdown-it";
import type { StateCore, Token } from "markdown-it";
import { lookupCallout, normalizeCalloutName } from "./callouts";
import { classifyLinkDestination, hasUrlScheme, inlineToPlainText } from "./dialect";
import { splitImageAlt } from "./linkText";
import type { EmbedCategory, EmbedResolution, RenderEnv, RenderLink } from "./renderTypes";

/** The callout recorded on a blockquote's opening and closing tokens. */
export interface CalloutMeta {
  type: string;
  /** The canonical type when the written one is an alias. */
  canonical?: string;
  color?: string;
  icon?: string;
  fold: "+" | "-" | "";
  title: string;
}

const CALLOUT_MARKER = /^\[!([^\]]*)\]([+-]?)(?:[ \t]+(.*))?$/;

function defaultCalloutTitle(type: string): string {
  const known = lookupCallout(type);
  if (known) return known.title;
  const words = type.replace(/[-_]+/g, " ").trim();
  if (words === "") return "Note";
  return words[0].toUpperCase() + words.slice(1).toLowerCase();
}

// Index of the token that closes the one opened at `openIndex`.
function matchingClose(tokens: Token[], openIndex: number): number {
  let depth = 0;
  for (let i = openIndex; i < tokens.length; i++) {
    depth += tokens[i].nesting;
    if (depth === 0) return i;
  }
  return tokens.length - 1;
}

// Index of the token that opened the one closed at `closeIndex`.
function matchingOpen(tokens: Token[], closeIndex: number): number {
  let depth = 0;
  for (let i = closeIndex; i >= 0; i--) {
    depth += tokens[i].nesting;
    if (depth === 0) return i;
  }
  return -1;
}

/**
 * Turns each blockquote whose first line is "[!type] title" into a callout:
 * a title block and a content block inside the quote. The stream is rebuilt
 * in one pass, the new tokens put in as it goes; splicing them into place
 * copied the whole stream once per callout, which a long note of many
 * callouts made quadratic.
 */
function calloutsRule(state: StateCore): void {
  const tokens = state.tokens;
  let rebuilt: Token[] | null = null;
  // Each callout's content closes just before its quote does: original index of that close → closers to put before it.
  const closersBefore = new Map<number, Token[]>();
  // The last token of a paragraph that held only the marker line, left out with its open and inline.
  let droppedThrough = -1;
  for (let i = 0; i < tokens.length; i++) {
    const closers = closersBefore.get(i);
    if (closers !== undefined) rebuilt!.push(...closers);
    if (i <= droppedThrough) continue;
    const open = tokens[i];
    const paragraph = tokens[i + 1];
    const inline = tokens[i + 2];
    const marker =
      open.type === "blockquote_open" && paragraph?.type === "paragraph_open" && inline?.type === "inline" ? calloutMarker(inline.content) : null;
    if (marker === null) {
      rebuilt?.push(open);
      continue;
    }
    rebuilt ??= tokens.slice(0, i);
    const { newline } = marker;
    const type = normalizeCalloutName(marker.match[1]) || "note";
    const known = lookupCallout(type);
    const callout: CalloutMeta = {
      type,
      fold: marker.match[2] as CalloutMeta["fold"],
      title: (marker.match[3] ?? "").trim() || defaultCalloutTitle(type),
    };
    if (known) {
      callout.color = known.color;
      callout.icon = known.icon;
      if (known.type !== type) callout.canonical = known.type;
    }
    const closeIndex = matchingClose(tokens, i);
    open.meta = { ...open.meta, callout };
    tokens[closeIndex].meta = { ...tokens[closeIndex].meta, callout };

    const titleOpen = new state.Token("callout_title_open", "div", 1);
    titleOpen.block = true;
    titleOpen.meta = { callout };
    const title = new state.Token("inline", "", 0);
    title.content = callout.title;
    title.children = [];
    title.map = paragraph.map ? [paragraph.map[0], paragraph.map[0] + 1] : null;
    const titleClose = new state.Token("callout_title_close", "div", -1);
    titleClose.block = true;
    titleClose.meta = { callout };
    const contentOpen = new state.Token("callout_content_open", "div", 1);
    contentOpen.block = true;
    const contentClose = new state.Token("callout_content_close", "div", -1);
    contentClose.block = true;

    const waiting = closersBefore.get(closeIndex);
    if (waiting === undefined) closersBefore.set(closeIndex, [contentClose]);
    else waiting.push(contentClose);
    rebuilt.push(open, titleOpen, title, titleClose, contentOpen);
    const rest = newline < 0 ? "" : inline.content.slice(newline + 1);
    if (rest.trim() === "") {
      droppedThrough = i + 3;
    } else {
      inline.content = rest;
      if (paragraph.map) paragraph.map = [paragraph.map[0] + 1, paragraph.map[1]];
    }
  }
  if (rebuilt !== null) state.tokens = rebuilt;
}

/** The callout marker of a quote's first paragraph and where its first line ends; null when it is a plain quote. */
function calloutMarker(content: string): { match: RegExpExecArray; newline: number } | null {
  const newline = content.indexOf("\n");
  const firstLine = (newline < 0 ? content : content.slice(0, newline)).trimEnd();
  const match = CALLOUT_MARKER.exec(firstLine);
  return match ? { match, newline } : null;
}

const TASK_BOX = /^\[(.)\](?:[ \t]+|(?=\n)|$)/su;

function tasksPrepareRule(state: StateCore): void {
  const tokens = state.tokens;
  // The lists open at each point, innermost last: an item's list is found
  // without walking back over its earlier siblings.
  const lists: Token[] = [];
  const taskLists = new Set<Token>();
  for (let i = 0; i < tokens.length; i++) {
    const item = tokens[i];
    const type = item.type;
    if (type === "bullet_list_open" || type === "ordered_list_open") lists.push(item);
    else if (type === "bullet_list_close" || type === "ordered_list_close") lists.pop();
    if (type !== "list_item_open") continue;
    const inline = tokens[i + 2];
    if (tokens[i + 1]?.type !== "paragraph_open" || inline?.type !== "inline") continue;
    const box = TASK_BOX.exec(inline.content);
    if (!box) continue;
    inline.content = inline.content.slice(box[0].length);
    inline.meta = { ...inline.meta, taskStatus: box[1] };
    item.attrJoin("class", "cr-task-list-item");
    const list = lists.at(-1);
    if (list && list.level === item.level - 1 && !taskLists.has(list)) {
      taskLists.add(list);
      if (!(list.attrGet("class") ?? "").split(" ").includes("cr-task-list")) list.attrJoin("class", "cr-task-list");
    }
  }
}

function tasksApplyRule(state: StateCore): void {
  const env = state.env as RenderEnv;
  const tokens = state.tokens;
  for (let i = 0; i < tokens.length; i++) {
    const inline = tokens[i];
    const status = inline.type === "inline" ? (inline.meta?.taskStatus as string | undefined) : undefined;
    if (status === undefined) continue;
    const paragraph = tokens[i - 1];
    const checkbox = new state.Token("task_checkbox", "input", 0);
    checkbox.meta = { status, line: (paragraph?.map?.[0] ?? 0) + (env.lineOffset ?? 0) };
    inline.children = [checkbox, ...(inline.children ?? [])];
  }
}

function headingIdsRule(state: StateCore): void {
  const env = state.env as RenderEnv;
  const tokens = state.tokens;
  for (let i = 0; i < tokens.length; i++) {
    const heading = tokens[i];
    if (heading.type !== "heading_open" || heading.attrGet("id") !== null) continue;
    const inline = tokens[i + 1];
    heading.attrSet("id", env.slugger.slug(inlineToPlainText(inline?.content ?? "")));
  }
}

const NOTE_EXTENSIONS = new Set(["", "md", "markdown"]);
const CATEGORY_BY_EXTENSION: ReadonlyMap<string, EmbedCategory> = new Map([
  ...["png", "jpg", "jpeg", "gif", "webp", "svg", "avif", "bmp", "ico"].map((ext) => [ext, "image"] as const),
  ...["mp3", "wav", "ogg", "m4a", "flac", "aac", "opus"].map((ext) => [ext, "audio"] as const),
  ...["mp4", "webm", "mov", "mkv", "ogv", "m4v"].map((ext) => [ext, "video"] as const),
  ["pdf", "pdf"],
  ["canvas", "canvas"],
]);

/** The kind of file a link target names, by its extension. */
export function embedCategory(target: string): EmbedCategory {
  const name = target.slice(target.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
  if (NOTE_EXTENSIONS.has(extension)) return "note";
  return CATEGORY_BY_EXTENSION.get(extension) ?? "other";
}

function resolveEmbedFor(link: RenderLink, env: RenderEnv): EmbedResolution | null {
  const resolve = env.options.resolveEmbed;
  if (typeof resolve !== "function") return null;
  try {
    const answer = resolve(link);
    return answer && typeof answer === "object" ? answer : null;
  } catch {
    return { kind: "unresolved" };
  }
}

function markdownImageLink(token: Token): RenderLink | null {
  const source = token.attrGet("src") ?? "";
  const { alt, width, height } = splitImageAlt(token.content);
  const base = { kind: "markdown" as const, embed: true, raw: `![${token.content}](${source})` };
  let link: RenderLink;
  if (hasUrlScheme(source) || source.startsWith("//")) {
    link = { ...base, target: source, external: true };
  } else {
    const destination = classifyLinkDestination(source);
    if (!destination) return null;
    link = { ...base, target: destination.target, external: destination.external };
    if (!destination.external && destination.subpath) link.subpath = destination.subpath;
  }
  if (alt.trim() !== "") link.alias = alt.trim();
  if (width !== undefined) link.size = height === undefined ? { width } : { width, height };
  return link;
}

const BLOCK_EMBED_KINDS = new Set(["note", "pdf"]);
// What `trim` keeps: a text without it is blank.
const NON_BLANK = /\S/;

function isBlockEmbed(token: Token): boolean {
  const resolution = token.meta?.resolution as EmbedResolution | null | undefined;
  const link = token.meta?.link as RenderLink | undefined;
  if (!link?.embed) return false;
  if (!resolution) return !link.external && BLOCK_EMBED_KINDS.has(embedCategory(link.target));
  if (resolution.kind === "pending") return BLOCK_EMBED_KINDS.has(resolution.category ?? embedCategory(link.target));
  return BLOCK_EMBED_KINDS.has(resolution.kind);
}

function embedsRule(state: StateCore): void {
  const env = state.env as RenderEnv;
  const tokens = state.tokens;
  for (let i = 0; i < tokens.length; i++) {
    const inline = tokens[i];
    // Images and embeds both begin with "![" in the text they were parsed from.
    if (inline.type !== "inline" || !inline.children || !inline.content.includes("![")) continue;
    const embeds: Token[] = [];
    let other = false;
    for (const child of inline.children) {
      if (child.type === "wikilink" && (child.meta?.link as RenderLink).embed) {
        child.meta.resolution = resolveEmbedFor(child.meta.link as RenderLink, env);
        embeds.push(child);
      } else if (child.type === "image") {
        const link = markdownImageLink(child);
        child.meta = { ...child.meta, link, resolution: link ? resolveEmbedFor(link, env) : null };
        embeds.push(child);
      } else if (child.type === "softbreak" || child.type === "hardbreak" || (child.type === "text" && !NON_BLANK.test(child.content))) {
        continue;
      } else {
        other = true;
      }
    }
    const paragraph = tokens[i - 1];
    const close = tokens[i + 1];
    if (!other && embeds.length === 1 && paragraph?.type === "paragraph_open" && close?.type === "paragraph_close" && isBlockEmbed(embeds[0])) {
      paragraph.hidden = true;
      close.hidden = true;
    }
  }
}

const BLOCK_MARKER = /(^|[ \t])\^([A-Za-z0-9-]+)[ \t]*$/;
const SELF_CONTAINED = new Set(["fence", "code_block", "math_block", "hr", "cr_web_embed", "html_block"]);

function setBlockId(target: Token, id: string): void {
  if (target.attrGet("id") !== null) return;
  target.attrSet("id", `^${id}`);
  target.attrSet("data-block-id", id);
}

function previousBlock(tokens: Token[], paragraphIndex: number): Token | null {
  const before = tokens[paragraphIndex - 1];
  if (!before) return null;
  if (before.nesting === 0 && SELF_CONTAINED.has(before.type)) return before;
  if (before.nesting === -1 && !before.hidden) {
    const open = matchingOpen(tokens, paragraphIndex - 1);
    return open >= 0 ? tokens[open] : null;
  }
  return null;
}

function blockIdsRule(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 0; i < tokens.length; i++) {
    const paragraph = tokens[i];
    const inline = tokens[i + 1];
    if (paragraph.type !== "paragraph_open" || inline?.type !== "inline" || !inline.children?.length) continue;
    const children = inline.children;
    const last = children[children.length - 1];
    if (last.type !== "text") continue;
    const marker = BLOCK_MARKER.exec(last.content);
    if (!marker) continue;
    const id = marker[2];
    const onlyMarker = children.length === 1 && marker.index === 0 && marker[1] === "";
    if (onlyMarker) {
      const target = previousBlock(tokens, i);
      if (!target) continue;
      setBlockId(target, id);
      paragraph.hidden = true;
      tokens[i + 2].hidden = true;
      inline.children = [];
      continue;
    }
    let target: Token = paragraph;
    if (paragraph.hidden) {
      const item = tokens[i - 1];
      if (item?.type !== "list_item_open") continue;
      target = item;
    }
    last.content = last.content.slice(0, marker.index);
    if (last.content === "") {
      children.pop();
      const dangling = children[children.length - 1];
      if (dangling && (dangling.type === "softbreak" || dangling.type === "hardbreak")) children.pop();
    }
    setBlockId(target, id);
  }
}

/** The characters markdown-it's own first pass changes: a carriage return (to a line feed) and NUL. */
const NEEDS_NORMALIZING = /[\r\0]/;
const CARRIAGE_RETURNS = /\r\n?/g;
const NUL = /\0/g;

/**
 * markdown-it's own first pass, which copies every text to write each line
 * feed as a line feed again: the text is copied only when it holds a carriage
 * return or a NUL, the characters the pass changes.
 */
function normalizeRule(state: StateCore): void {
  if (NEEDS_NORMALIZING.test(state.src)) state.src = state.src.replace(CARRIAGE_RETURNS, "\n").replace(NUL, "\ufffd");
}

/** Installs the dialect's core rules in their places among markdown-it's own. */
export function installCoreRules(md: MarkdownIt): void {
  md.core.ruler.at("normalize", normalizeRule);
  md.core.ruler.after("block", "cr_callouts", calloutsRule);
  md.core.ruler.after("cr_callouts", "cr_tasks_prepare", tasksPrepareRule);
  md.core.ruler.after("inline", "cr_tasks_apply", tasksApplyRule);
  md.core.ruler.after("cr_tasks_apply", "cr_heading_ids", headingIdsRule);
  md.core.ruler.after("cr_heading_ids", "cr_embeds", embedsRule);
  md.core.ruler.push("cr_block_ids", blockIdsRule);
}
