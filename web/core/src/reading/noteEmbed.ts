// A note embedded on its own (live preview, canvas cards, hover): mounted into
// a host element, reloaded when the note changes, disposed by its owner.

import { splitFrontmatter, type LinkSubpath } from "@corvane/markdown";
import { stemName } from "@corvane/shared-types";
import { extractSection } from "./extractSection";
import { attachReadingHandlers } from "./readingHandlers";
import { EMBED_MESSAGES, MAX_EMBED_DEPTH, type ReadingHandlers, type ReadingVault } from "./readingTypes";
import { decorateRenderedHtml, setRenderedHtml } from "./renderedHtml";
import { nextEmbedPrefix, prefixEmbedIds, resolveEmbeds } from "./resolveEmbeds";

const RELOAD_DELAY_MS = 250;

/** Options of `mountNoteEmbed`. */
export interface NoteEmbedOptions {
  vault: ReadingVault;
  from: string;
  target: string;
  subpath?: LinkSubpath;
  depth: number;
  ancestors: readonly string[];
  strictLineBreaks?: boolean;
  handlers: ReadingHandlers;
  /** Shows only the first lines of the note, without its frontmatter. */
  maxLines?: number;
}

function showMessage(content: Element, text: string): void {
  const paragraph = content.ownerDocument.createElement("p");
  paragraph.className = "cr-embed-note-msg";
  paragraph.textContent = text;
  content.replaceChildren(paragraph);
}

function firstLines(text: string, maxLines: number): string {
  const body = splitFrontmatter(text).body;
  const lines = body.split("\n");
  if (lines.length <= maxLines) return body;
  return `${lines.slice(0, maxLines).join("\n")}\n\n…`;
}

/** Mounts an embedded note into `host`; answers the function that disposes it. */
export function mountNoteEmbed(host: Element, options: NoteEmbedOptions): () => void {
  const document = host.ownerDocument;
  host.classList.add("cr-embed-note-view");
  const title = document.createElement("div");
  title.className = "cr-embed-title";
  const content = document.createElement("div");
  content.className = "cr-embed-content cr-reading";
  host.replaceChildren(title, content);

  let resolved;
  try {
    resolved = options.vault.resolveLink(options.from, options.target, options.subpath);
  } catch {
    resolved = null;
  }
  if (!resolved?.exists || !resolved.path) {
    title.textContent = options.target;
    showMessage(content, EMBED_MESSAGES.notFound(options.target));
    return () => undefined;
  }
  const path = resolved.path;
  const subpath = options.subpath;
  const link = document.createElement("a");
  link.className = "cr-link cr-link-internal";
  link.setAttribute("role", "link");
  link.tabIndex = 0;
  const suffix = !subpath ? "" : "heading" in subpath ? `#${subpath.heading}` : `#^${subpath.block}`;
  link.setAttribute("data-href", options.target + suffix);
  link.textContent = stemName(path) + (!subpath ? "" : "heading" in subpath ? ` > ${subpath.heading}` : ` > ^${subpath.block}`);
  title.appendChild(link);

  if (path === options.from || options.ancestors.includes(path)) {
    showMessage(content, EMBED_MESSAGES.circular);
    return () => undefined;
  }
  if (options.depth >= MAX_EMBED_DEPTH) {
    showMessage(content, EMBED_MESSAGES.tooDeep);
    return () => undefined;
  }

  let disposed = false;
  let loadNumber = 0;
  let reloadTimer: ReturnType<typeof setTimeout> | null = null;

  const load = async (): Promise<void> => {
    const mine = ++loadNumber;
    const current = () => !disposed && mine === loadNumber;
    try {
      const { content: text } = await options.vault.readNote(path);
      if (!current()) return;
      const section = extractSection(text, subpath, path);
      if (!section.found) {
        showMessage(content, EMBED_MESSAGES.sectionMissing);
        return;
      }
      const shown = options.maxLines !== undefined ? firstLines(section.text, options.maxLines) : section.text;
      const html = await resolveEmbeds(
        {
          vault: options.vault,
          from: path,
          depth: options.depth + 1,
          ancestors: [...options.ancestors, options.from],
          strictLineBreaks: options.strictLineBreaks,
        },
        shown,
        { disableTasks: true },
      );
      if (!current()) return;
      setRenderedHtml(content, prefixEmbedIds(html, nextEmbedPrefix("n")));
      decorateRenderedHtml(content, { headingAnchors: false });
    } catch {
      if (current()) showMessage(content, EMBED_MESSAGES.loadFailed);
    }
  };

  const unsubscribe = options.vault.events?.on("file-modified", (event) => {
    if (event.path !== path || disposed) return;
    if (reloadTimer !== null) clearTimeout(reloadTimer);
    reloadTimer = setTimeout(() => {
      reloadTimer = null;
      void load();
    }, RELOAD_DELAY_MS);
  });
  const detach = attachReadingHandlers(host, options.handlers);
  void load();

  return () => {
    disposed = true;
    loadNumber++;
    unsubscribe?.();
    detach();
    if (reloadTimer !== null) clearTimeout(reloadTimer);
    reloadTimer = null;
  };
}
