// How each token of the dialect becomes HTML: elements, classes and attributes
// that the stylesheet and the reading view's handlers rely on.

import type MarkdownIt from "markdown-it";
import type { Renderer, Token } from "markdown-it";
import { classifyLinkDestination, hasUrlScheme, slugifyHeading } from "./dialect";
import type { CalloutMeta } from "./coreRules";
import { embedCategory } from "./coreRules";
import { escapeText } from "./escape";
import { highlightCode } from "./highlight";
import { renderMath } from "./math";
import { sanitizeHtml } from "./sanitizer";
import { isSafeLinkUrl, isSafeSourceUrl } from "./urlChecks";
import { renderWebEmbed } from "./webEmbeds";
import type { EmbedResolution, LinkResolution, RenderEnv, RenderLink } from "./renderTypes";

type Rule = NonNullable<Renderer["rules"][string]>;

function attr(name: string, value: string | number | undefined | null): string {
  return value === undefined || value === null ? "" : ` ${name}="${escapeText(String(value))}"`;
}

/** The `id` and `data-block-id` a token carries, as attribute text. */
function blockIdAttributes(token: Token): string {
  return attr("id", token.attrGet("id")) + attr("data-block-id", token.attrGet("data-block-id"));
}

function subpathSuffix(link: RenderLink): string {
  if (!link.subpath) return "";
  return "heading" in link.subpath ? `#${link.subpath.heading}` : `#^${link.subpath.block}`;
}

/** The `data-href` of a link: target plus "#heading" or "#^block". */
export function linkDataHref(link: RenderLink): string {
  return link.target + subpathSuffix(link);
}

function linkDisplayText(link: RenderLink): string {
  if (link.alias !== undefined && link.alias !== "") return link.alias;
  if (!link.subpath) return link.target;
  const sub = "heading" in link.subpath ? link.subpath.heading : `^${link.subpath.block}`;
  return link.target === "" ? sub : `${link.target} > ${sub}`;
}

function resolveLinkFor(link: RenderLink, env: RenderEnv): LinkResolution | null {
  const resolve = env.options.resolveLink;
  if (typeof resolve !== "function") return null;
  try {
    const answer = resolve(link);
    return answer && typeof answer === "object" ? answer : null;
  } catch {
    return null;
  }
}

function internalLinkOpen(link: RenderLink, env: RenderEnv, title?: string): string {
  const resolution = resolveLinkFor(link, env);
  let href: string | undefined;
  if (resolution) {
    if (typeof resolution.href === "string" && isSafeLinkUrl(resolution.href)) href = resolution.href;
  } else if (link.target === "" && link.subpath) {
    href = "heading" in link.subpath ? `#${slugifyHeading(link.subpath.heading)}` : `#^${link.subpath.block}`;
  }
  const unresolved = resolution && resolution.exists === false ? " cr-link-unresolved" : "";
  const shownTitle = resolution?.title ?? title;
  const target = href !== undefined ? attr("href", href) : ` role="link" tabindex="0"`;
  return `<a class="cr-link cr-link-internal${unresolved}"${attr("data-href", linkDataHref(link))}${target}${attr("title", shownTitle)}>`;
}

function externalLinkOpen(href: string, title?: string | null): string {
  const safe = isSafeLinkUrl(href)
    ? `${attr("href", href)} target="_blank" rel="noopener noreferrer"`
    : ` role="link"`;
  return `<a class="cr-link cr-link-external"${safe}${attr("title", title)}>`;
}

function sizeAttributes(link: RenderLink): string {
  return link.size ? attr("width", link.size.width) + attr("height", link.size.height) : "";
}

function pendingResolution(link: RenderLink): EmbedResolution {
  return { kind: "pending", category: embedCategory(link.target) };
}

function renderEmbed(link: RenderLink, resolution: EmbedResolution | null): string {
  const display = escapeText(link.alias || link.target);
  const dataHref = attr("data-href", linkDataHref(link));
  const unresolved = `<span class="cr-embed cr-embed-unresolved"${dataHref}>${display}</span>`;
  const answer = resolution ?? pendingResolution(link);
  const source = typeof answer.src === "string" && answer.src !== "" && isSafeSourceUrl(answer.src) ? answer.src : null;
  switch (answer.kind) {
    case "image":
      if (source === null) return unresolved;
      return `<img class="cr-embed cr-embed-image"${attr("src", source)}${attr("alt", link.alias || link.target)}${sizeAttributes(link)}${dataHref} loading="lazy">`;
    case "audio":
      if (source === null) return unresolved;
      return `<audio class="cr-embed cr-embed-audio"${attr("src", source)} controls preload="metadata"${dataHref}></audio>`;
    case "video":
      if (source === null) return unresolved;
      return `<video class="cr-embed cr-embed-video"${attr("src", source)} controls preload="metadata"${sizeAttributes(link)}${dataHref}></video>`;
    case "pdf": {
      if (source === null) return unresolved;
      const heading = link.subpath && "heading" in link.subpath ? link.subpath.heading : undefined;
      return (
        `<div class="cr-embed cr-embed-pdf" data-embed="pdf"${attr("data-src", source)}${dataHref}${attr("data-subpath", heading)}>` +
        `${externalLinkOpen(source)}${display}</a></div>`
      );
    }
    case "note": {
      const title = escapeText(answer.title ?? link.alias ?? link.target);
      if (typeof answer.html !== "string") {
        return `<div class="cr-embed cr-embed-note cr-embed-pending" data-embed="note"${dataHref}><div class="cr-embed-title">${title}</div></div>`;
      }
      return (
        `<div class="cr-embed cr-embed-note"${dataHref}><div class="cr-embed-title">` +
        `<a class="cr-link cr-link-internal"${dataHref} role="link" tabindex="0">${title}</a></div>` +
        `<div class="cr-embed-content">${sanitizeHtml(answer.html)}</div></div>`
      );
    }
    case "pending": {
      const category = answer.category ?? embedCategory(link.target);
      const tag = category === "note" || category === "pdf" ? "div" : "span";
      return `<${tag} class="cr-embed cr-embed-pending cr-embed-${escapeText(category)}"${attr("data-embed", category)}${dataHref}>${display}</${tag}>`;
    }
    default:
      return unresolved;
  }
}

function externalImage(link: RenderLink): string {
  if (!isSafeSourceUrl(link.target)) {
    return `<span class="cr-embed cr-embed-unresolved"${attr("data-href", link.target)}>${escapeText(link.alias ?? link.target)}</span>`;
  }
  return `<img class="cr-embed cr-embed-image cr-embed-external"${attr("src", link.target)}${attr("alt", link.alias ?? "")}${sizeAttributes(link)} loading="lazy">`;
}

const wikilink: Rule = (tokens, idx, _options, env: RenderEnv) => {
  const token = tokens[idx];
  const link = token.meta.link as RenderLink;
  if (link.embed) return renderEmbed(link, (token.meta.resolution as EmbedResolution | null) ?? null);
  return `${internalLinkOpen(link, env)}${escapeText(linkDisplayText(link))}</a>`;
};

const image: Rule = (tokens, idx) => {
  const token = tokens[idx];
  const link = token.meta?.link as RenderLink | null | undefined;
  if (!link) return escapeText(token.content);
  const resolution = (token.meta.resolution as EmbedResolution | null) ?? null;
  if (link.external && !resolution) return externalImage(link);
  return renderEmbed(link, resolution);
};

const linkOpen: Rule = (tokens, idx, _options, env: RenderEnv) => {
  const token = tokens[idx];
  const href = token.attrGet("href") ?? "";
  const title = token.attrGet("title");
  if (token.markup === "linkify" || token.markup === "autolink" || hasUrlScheme(href) || href.startsWith("//")) {
    return externalLinkOpen(href, title);
  }
  const destination = classifyLinkDestination(href);
  if (!destination || destination.external) return externalLinkOpen(href, title);
  const link: RenderLink = { kind: "markdown", embed: false, raw: href, target: destination.target, external: false };
  if (destination.subpath) link.subpath = destination.subpath;
  return internalLinkOpen(link, env, title ?? undefined);
};

const taskCheckbox: Rule = (tokens, idx, _options, env: RenderEnv) => {
  const { status, line } = tokens[idx].meta as { status: string; line: number };
  const checked = status !== " " ? " checked" : "";
  const disabled = env.options.disableTaskCheckboxes ? " disabled" : "";
  return `<input class="cr-task-checkbox" type="checkbox"${attr("data-line", line)}${attr("data-task", status)}${checked}${disabled}> `;
};

/**
 * The inside of a formula's element: the rendered formula, or, for a caller
 * that collects formulas, nothing but the formula's place in its list.
 */
function formulaBody(tex: string, display: boolean, env: RenderEnv): { attributes: string; html: string } {
  const collected = env.options.formulas;
  if (!collected) return { attributes: "", html: renderMath(tex, display) };
  collected.push({ tex, display });
  return { attributes: attr("data-formula", collected.length - 1), html: "" };
}

const mathInline: Rule = (tokens, idx, _options, env: RenderEnv) => {
  const token = tokens[idx];
  const display = Boolean(token.meta?.display);
  const kind = display ? "cr-math-display" : "cr-math-inline";
  const { attributes, html } = formulaBody(token.content, display, env);
  return `<span class="cr-math ${kind}" role="math"${attr("aria-label", token.content)}${attributes}>${html}</span>`;
};

const mathBlock: Rule = (tokens, idx, _options, env: RenderEnv) => {
  const token = tokens[idx];
  const { attributes, html } = formulaBody(token.content, true, env);
  return `<div class="cr-math cr-math-block"${blockIdAttributes(token)} role="math"${attr("aria-label", token.content)}${attributes}>${html}</div>\n`;
};

function codeBlock(token: Token, language: string, highlight: boolean): string {
  const highlighted = highlight && language ? highlightCode(token.content, language) : undefined;
  const codeClass = highlighted !== undefined ? `hljs language-${language}` : language ? `language-${language}` : undefined;
  const body = highlighted ?? escapeText(token.content);
  return `<pre class="cr-code"${attr("data-lang", language || undefined)}${blockIdAttributes(token)}><code${attr("class", codeClass)}>${body}</code></pre>\n`;
}

function fenceRule(highlight: boolean): Rule {
  return (tokens, idx) => {
    const token = tokens[idx];
    const language = token.info.trim().split(/\s+/)[0] ?? "";
    return codeBlock(token, language, highlight);
  };
}

const indentedCode: Rule = (tokens, idx) => codeBlock(tokens[idx], "", false);

const codeInline: Rule = (tokens, idx) => `<code class="cr-code-inline">${escapeText(tokens[idx].content)}</code>`;

const text: Rule = (tokens, idx) => escapeText(tokens[idx].content);

const tableOpen: Rule = (tokens, idx) => `<div class="cr-table-wrap"${blockIdAttributes(tokens[idx])}><table class="cr-table">\n`;
const tableClose: Rule = () => "</table></div>\n";

const blockquoteOpen: Rule = (tokens, idx) => {
  const token = tokens[idx];
  const callout = token.meta?.callout as CalloutMeta | undefined;
  if (!callout) return `<blockquote class="cr-blockquote"${blockIdAttributes(token)}>\n`;
  const foldable = callout.fold !== "";
  const classes = ["cr-callout", `cr-callout-${callout.type}`];
  if (callout.canonical) classes.push(`cr-callout-${callout.canonical}`);
  if (foldable) classes.push("cr-callout-foldable");
  return (
    `<${foldable ? "details" : "div"}${attr("class", classes.join(" "))}${attr("data-callout", callout.type)}` +
    `${attr("data-callout-color", callout.color)}${blockIdAttributes(token)}${callout.fold === "+" ? " open" : ""}>\n`
  );
};

const blockquoteClose: Rule = (tokens, idx) => {
  const callout = tokens[idx].meta?.callout as CalloutMeta | undefined;
  if (!callout) return "</blockquote>\n";
  return callout.fold !== "" ? "</details>\n" : "</div>\n";
};

const calloutTitleOpen: Rule = (tokens, idx) => {
  const callout = tokens[idx].meta.callout as CalloutMeta;
  const tag = callout.fold !== "" ? "summary" : "div";
  return `<${tag} class="cr-callout-title"><span class="cr-callout-icon"${attr("data-icon", callout.icon)} aria-hidden="true"></span><span class="cr-callout-title-text">`;
};

const calloutTitleClose: Rule = (tokens, idx) => {
  const callout = tokens[idx].meta.callout as CalloutMeta;
  if (callout.fold === "") return "</span></div>\n";
  return `</span><span class="cr-callout-fold" aria-hidden="true"></span></summary>\n`;
};

const toggleOpen: Rule = (tokens, idx) => {
  const token = tokens[idx];
  const meta = token.meta as { title: string; open: boolean; source: string };
  return (
    `<details class="cr-collapsible"${attr("data-toggle", meta.source)}${blockIdAttributes(token)}${meta.open ? " open" : ""}>` +
    `<summary class="cr-collapsible-title"><span class="cr-collapsible-chevron" aria-hidden="true"></span>` +
    `<span class="cr-collapsible-title-text">${escapeText(meta.title)}</span></summary><div class="cr-collapsible-content">\n`
  );
};

const webEmbed: Rule = (tokens, idx) => {
  const token = tokens[idx];
  const html = renderWebEmbed(token.info);
  const ids = blockIdAttributes(token);
  return ids ? html.replace(/^<div/, `<div${ids}`) : html;
};

const footnoteRef: Rule = (tokens, idx, options, env, self) => {
  const id = self.rules.footnote_anchor_name!(tokens, idx, options, env, self);
  const caption = self.rules.footnote_caption!(tokens, idx, options, env, self);
  const subId = tokens[idx].meta.subId as number;
  const refId = subId > 0 ? `${id}:${subId}` : id;
  return `<sup class="cr-footnote-ref"><a${attr("href", `#fn${id}`)}${attr("id", `fnref${refId}`)}>${caption}</a></sup>`;
};

const footnoteOpen: Rule = (tokens, idx, options, env, self) => {
  const id = self.rules.footnote_anchor_name!(tokens, idx, options, env, self);
  const subId = tokens[idx].meta.subId as number;
  return `<li${attr("id", `fn${subId > 0 ? `${id}:${subId}` : id}`)} class="cr-footnote-item">`;
};

const footnoteAnchor: Rule = (tokens, idx, options, env, self) => {
  const id = self.rules.footnote_anchor_name!(tokens, idx, options, env, self);
  const subId = tokens[idx].meta.subId as number;
  return ` <a${attr("href", `#fnref${subId > 0 ? `${id}:${subId}` : id}`)} class="cr-footnote-backref">\u21a9\ufe0e</a>`;
};

/** Installs the dialect's render rules (after the footnote plugin, whose rules some replace). */
export function installRenderRules(md: MarkdownIt, highlight: boolean): void {
  const rules = md.renderer.rules;
  Object.assign(rules, {
    wikilink,
    image,
    link_open: linkOpen,
    link_close: () => "</a>",
    task_checkbox: taskCheckbox,
    mark_open: () => `<mark class="cr-highlight">`,
    mark_close: () => "</mark>",
    math_inline: mathInline,
    math_block: mathBlock,
    fence: fenceRule(highlight),
    code_block: indentedCode,
    code_inline: codeInline,
    text,
    table_open: tableOpen,
    table_close: tableClose,
    blockquote_open: blockquoteOpen,
    blockquote_close: blockquoteClose,
    callout_title_open: calloutTitleOpen,
    callout_title_close: calloutTitleClose,
    callout_content_open: () => `<div class="cr-callout-content">\n`,
    callout_content_close: () => "</div>\n",
    cr_toggle_open: toggleOpen,
    cr_toggle_close: () => "</div></details>\n",
    cr_web_embed: webEmbed,
    footnote_ref: footnoteRef,
    footnote_block_open: () => `<hr class="cr-footnotes-sep">\n<section class="cr-footnotes">\n<ol class="cr-footnotes-list">\n`,
    footnote_block_close: () => "</ol>\n</section>\n",
    footnote_open: footnoteOpen,
    footnote_anchor: footnoteAnchor,
  } satisfies Record<string, Rule>);
}
