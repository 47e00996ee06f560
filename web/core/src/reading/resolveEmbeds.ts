// Rendering a note with its embeds resolved against the vault: media become
// resource URLs, embedded notes are rendered recursively (whole or one
// section), nested at most three levels, with cycles reported in place.

import { parseNote, renderMarkdown, type EmbedResolution, type LinkSubpath, type RenderLink } from "@corvane/markdown";
import { stemName } from "@corvane/shared-types";
import { extractSection } from "./extractSection";
import { EMBED_MESSAGES, MAX_EMBED_DEPTH, type RenderContext } from "./readingTypes";

// Grows for the life of the page, so anchors of two embeds never clash.
let embedCounter = 0;

/** A fresh id prefix for one embedded note ("e1-", "n1-", ...). */
export function nextEmbedPrefix(letter: "e" | "n"): string {
  embedCounter += 1;
  return `${letter}${embedCounter}-`;
}

const ID_OR_ANCHOR = /(\s)(id|href)="([^"]*)"/g;

/**
 * Puts `prefix` in front of every id and every in-page anchor ("#…") of
 * rendered HTML, so that an embedded note's anchors cannot clash with its host's.
 */
export function prefixEmbedIds(html: string, prefix: string): string {
  return html.replace(ID_OR_ANCHOR, (whole, space: string, name: string, value: string) => {
    if (name === "id") return `${space}id="${prefix}${value}"`;
    return value.startsWith("#") ? `${space}href="#${prefix}${value.slice(1)}"` : whole;
  });
}

function message(text: string): string {
  return `<p class="cr-embed-note-msg">${text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")}</p>`;
}

function embedKey(target: string, subpath: LinkSubpath | undefined): string {
  const heading = subpath && "heading" in subpath ? subpath.heading : "";
  const block = subpath && "block" in subpath ? subpath.block : "";
  return `${target}\u0000${heading}\u0000${block}`;
}

function subpathTitle(subpath: LinkSubpath | undefined): string {
  if (!subpath) return "";
  return "heading" in subpath ? ` > ${subpath.heading}` : ` > ^${subpath.block}`;
}

const MEDIA_KINDS = new Set(["image", "audio", "video", "pdf"]);

async function resolveOne(
  context: RenderContext,
  target: string,
  subpath: LinkSubpath | undefined,
): Promise<EmbedResolution | null> {
  const resolved = context.vault.resolveLink(context.from, target, subpath);
  if (!resolved.exists || !resolved.path) return null;
  const path = resolved.path;
  if (resolved.category !== null && MEDIA_KINDS.has(resolved.category)) {
    const src = await context.vault.getResourceUrl(path);
    return { kind: resolved.category as "image" | "audio" | "video" | "pdf", src };
  }
  if (resolved.category !== "note") return null;
  const title = stemName(path) + subpathTitle(subpath);
  if (context.depth + 1 > MAX_EMBED_DEPTH) return { kind: "note", title, html: message(EMBED_MESSAGES.tooDeep) };
  if (path === context.from || context.ancestors.includes(path)) {
    return { kind: "note", title, html: message(EMBED_MESSAGES.circular) };
  }
  const { content } = await context.vault.readNote(path);
  const section = extractSection(content, subpath, path);
  if (!section.found) return { kind: "note", title, html: message(EMBED_MESSAGES.sectionMissing) };
  const inner = await resolveEmbeds(
    { ...context, from: path, depth: context.depth + 1, ancestors: [...context.ancestors, context.from] },
    section.text,
    { disableTasks: true },
  );
  return { kind: "note", title, html: prefixEmbedIds(inner, nextEmbedPrefix("e")) };
}

/** Renders `text` with its embeds resolved against the context's vault. Fails only when rendering itself would. */
export async function resolveEmbeds(
  context: RenderContext,
  text: string,
  options: { disableTasks?: boolean } = {},
): Promise<string> {
  const parsed = parseNote(text, { path: context.from });
  const resolutions = new Map<string, EmbedResolution>();
  const pending: Array<Promise<void>> = [];
  for (const link of parsed.links) {
    if (!link.embed || link.external) continue;
    const key = embedKey(link.target, link.subpath);
    if (resolutions.has(key)) continue;
    resolutions.set(key, { kind: "unresolved" });
    pending.push(
      resolveOne(context, link.target, link.subpath).then(
        (resolution) => {
          if (resolution) resolutions.set(key, resolution);
        },
        () => undefined,
      ),
    );
  }
  await Promise.all(pending);
  return renderMarkdown(text, {
    breaks: !context.strictLineBreaks,
    disableTaskCheckboxes: options.disableTasks ?? false,
    resolveLink: (link: RenderLink) => {
      if (link.target === "" && link.subpath) return { exists: true };
      return { exists: context.vault.resolveLink(context.from, link.target, link.subpath).exists };
    },
    resolveEmbed: (link: RenderLink) => {
      if (link.external) return undefined;
      return resolutions.get(embedKey(link.target, link.subpath)) ?? { kind: "unresolved" };
    },
  });
}
