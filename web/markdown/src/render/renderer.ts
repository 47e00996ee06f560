// `renderMarkdown`: the text of a note to HTML with the whole dialect. Links and
// embeds are resolved through the caller's callbacks, so rendering never
// touches the vault.

import { reportMarkdownFailure } from "../failureWarnings";
import MarkdownIt from "markdown-it";
import footnote from "markdown-it-footnote";
import { installBlockRules } from "./blockRules";
import { installCoreRules } from "./coreRules";
import { HeadingSlugger, bodyStartOf, findCommentRanges } from "./dialect";
import { escapeText } from "./escape";
import { installInlineRules } from "./inlineRules";
import { configureLinkify } from "./linkify";
import { memoizeText } from "./memo";
import { installRenderRules } from "./renderRules";
import { renderJoined } from "./joinedOutput";
import type { RenderEnv, RenderOptions } from "./renderTypes";
import { sanitizeHtml } from "./sanitizer";

interface RendererFlags {
  allowHtml: boolean;
  breaks: boolean;
  linkify: boolean;
  highlight: boolean;
  math: boolean;
}

// One instance per combination of the five flags (at most 32), keyed by the
// flags as bits.
const renderers = new Map<number, MarkdownIt>();

function buildRenderer(flags: RendererFlags): MarkdownIt {
  const md = new MarkdownIt({
    html: flags.allowHtml,
    breaks: flags.breaks,
    linkify: flags.linkify,
    typographer: false,
  });
  configureLinkify(md.linkify);
  // Both are pure; a note links to the same addresses again and again.
  const linkLimits = { entries: 1000, keyLength: 2048 };
  md.normalizeLink = memoizeText(md.normalizeLink.bind(md), linkLimits);
  md.normalizeLinkText = memoizeText(md.normalizeLinkText.bind(md), linkLimits);
  md.use(footnote);
  installInlineRules(md, flags.math);
  installBlockRules(md, flags.math);
  installCoreRules(md);
  installRenderRules(md, flags.highlight);
  return md;
}

function rendererFor(flags: RendererFlags): MarkdownIt {
  const key =
    (flags.allowHtml ? 1 : 0) | (flags.breaks ? 2 : 0) | (flags.linkify ? 4 : 0) | (flags.highlight ? 8 : 0) | (flags.math ? 16 : 0);
  let md = renderers.get(key);
  if (!md) {
    md = buildRenderer(flags);
    renderers.set(key, md);
  }
  return md;
}

// Comments vanish from the rendered note; their line breaks stay so that the
// line numbers of later task boxes still match the note.
function stripComments(body: string): string {
  if (!body.includes("%%")) return body;
  const ranges = findCommentRanges(body);
  if (ranges.length === 0) return body;
  const parts: string[] = [];
  let at = 0;
  for (const [start, end] of ranges) {
    parts.push(body.slice(at, start), body.slice(start, end).replace(/[^\r\n]/g, ""));
    at = end;
  }
  parts.push(body.slice(at));
  return parts.join("");
}

function countLineBreaks(text: string, end: number): number {
  let count = 0;
  for (let i = text.indexOf("\n"); i >= 0 && i < end; i = text.indexOf("\n", i + 1)) count++;
  return count;
}

/**
 * Renders the text of a note to HTML. Never raises: an internal failure is
 * reported on the warning channel and gives the escaped text in a
 * `cr-render-error` block.
 */
export function renderMarkdown(text: string, options: RenderOptions = {}): string {
  const source = typeof text === "string" ? text : "";
  try {
    const opts = options ?? {};
    let body: string;
    let lineOffset = 0;
    if (opts.stripFrontmatter ?? true) {
      const bodyStart = bodyStartOf(source);
      body = source.slice(bodyStart);
      lineOffset = countLineBreaks(source, bodyStart);
    } else {
      body = source.startsWith("\ufeff") ? source.slice(1) : source;
    }
    const flags: RendererFlags = {
      allowHtml: opts.allowHtml ?? false,
      breaks: opts.breaks ?? true,
      linkify: opts.linkify ?? true,
      highlight: opts.highlight ?? true,
      math: opts.math ?? true,
    };
    const env: RenderEnv = { options: opts, lineOffset, slugger: new HeadingSlugger() };
    const md = rendererFor(flags);
    const tokens = md.parse(stripComments(body), env);
    const html = opts.joinedOutput ? renderJoined.call(md.renderer, tokens, md.options, env) : md.renderer.render(tokens, md.options, env);
    return flags.allowHtml ? sanitizeHtml(html) : html;
  } catch (error) {
    reportMarkdownFailure({ stage: "render", path: "", error });
    return `<pre class="cr-code cr-render-error">${escapeText(source)}</pre>`;
  }
}
