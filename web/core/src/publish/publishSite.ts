import {
  VaultError,
  comparePathNames,
  fileCategory,
  isSameOrInside,
  normalizeVaultPath,
  parentPath,
  type FileCategory,
} from "@corvane/shared-types";
import {
  collapsedPlainText,
  escapeHtml,
  locateFrontmatter,
  parseNoteLinks,
  renderMarkdown,
  slugifyHeading,
  type EmbedResolution,
  type LinkResolution,
  type LinkSubpath,
  type NoteLink,
  type RenderLink,
} from "@corvane/markdown";
import { buildZip, type NoteRecord, type VaultEngine } from "@corvane/vault-engine";
import { normalizeSiteAddress } from "./siteAddress";
import { OUTSIDE_ASSETS_FOLDER, SiteOutputs, relativeAddressesFrom } from "./siteOutputs";
import { homeBody, sitemapXml, sitePageHtml, sitePageWriter, type SiteTheme } from "./sitePages";
import { SITE_SCRIPT } from "./siteScript";
import { isSafeSvg } from "./svgSafety";
import { unlinkUnpublished } from "./unpublishedLinks";

/** What to publish and how. */
export interface PublishOptions {
  /** The site title; the vault's name when empty. */
  readonly title?: string;
  /** The site's address, for canonical links and the sitemap. */
  readonly baseUrl?: string | null;
  /** A vault folder to publish ("" for the whole vault). */
  readonly folder?: string;
  /** Notes or folders to publish. */
  readonly paths?: readonly string[];
  /** Copy the images, audio, video and PDF files the pages embed or link to. */
  readonly includeAttachments?: boolean;
  readonly theme?: SiteTheme;
}

/** One published page: the note it comes from, its output and its title. */
export interface PublishedPage {
  readonly source: string;
  readonly output: string;
  readonly title: string;
}

/** A published site: its files in order, its pages, the warnings met, and the site packed as a ZIP. */
export interface PublishResult {
  readonly files: Map<string, string | Uint8Array>;
  readonly pages: PublishedPage[];
  readonly warnings: string[];
  zip(): Promise<Uint8Array>;
}

/** The engine calls publishing reads through; it writes nothing. */
export type PublishVault = Pick<VaultEngine, "allNotes" | "getNote" | "readNoteTexts" | "readFileBytes" | "resolveLink" | "getBacklinkSourcesOfMany" | "name">;

const SEARCH_TEXT_LIMIT = 4_000;
const DESCRIPTION_LIMIT = 160;
/** A note embed inside three enclosing notes is not rendered. */
const MAX_ENCLOSING_NOTES = 3;
const MEDIA_CATEGORIES: ReadonlySet<FileCategory> = new Set(["image", "audio", "video", "pdf"]);
const SEARCH_GLOBAL = "window.__CORVANE_SITE__=";
const UNRESOLVED: EmbedResolution = { kind: "unresolved" };
const SVG_FILE = /\.svg$/i;
/**
 * Targets that may lead elsewhere from another folder: a path with an empty, "." or ".." segment
 * (a leading slash too) is read from the linking note's folder when no file has it as its path or
 * name, as the engine reads it. Every other target that finds a file finds it by path or name.
 */
const FOLDER_DEPENDENT_TARGET = /(?:^|[/\\])\.{0,2}(?:[/\\]|$)/;
const ATX_HEADING = /^(#{1,6})[ \t]/;
const HASH = 0x23;

interface Page extends PublishedPage {
  readonly note: NoteRecord;
  /** The title as HTML text: a page is listed on the pages of all the notes it links to. */
  readonly escapedTitle: string;
  /** The page's place in natural order of the notes. */
  readonly index: number;
  /** Whether the page is titled otherwise than its note (a note without a title shows its name). */
  readonly retitled: boolean;
  /** The relative address of an output from this page. */
  readonly addressOf: (output: string) => string;
}

/** JSON text with "<" escaped, so no text in the search index can close the script it is loaded as. */
function scriptSafe(json: string): string {
  return json.includes("<") ? json.replace(/</g, "\\u003c") : json;
}

/** The characters JSON writes otherwise than as themselves (surrogates may be lone), and "<". */
const JSON_SPECIAL = /["\\\u0000-\u001f\ud800-\udfff<]/;

/**
 * A text as a JSON string, made safe: most texts hold nothing JSON escapes,
 * and one search for such a character is cheaper than writing them through JSON.
 */
function jsonText(text: string): string {
  return JSON_SPECIAL.test(text) ? scriptSafe(JSON.stringify(text)) : '"' + text + '"';
}

function jsonTexts(texts: readonly string[]): string {
  let json = "[";
  for (let index = 0; index < texts.length; index++) json += (index === 0 ? "" : ",") + jsonText(texts[index]);
  return json + "]";
}

/**
 * One entry of the site's search index as JSON.stringify writes the object
 * `{ t, p, h, g, x }`, made safe: title, output path, heading texts, tags and
 * the beginning of the plain text. The entry is kept until the site is done:
 * joined, it is one string, not the many its pieces would leave the collector to move.
 */
function searchEntryJson(title: string, output: string, headings: readonly string[], tags: readonly string[], text: string): string {
  return ['{"t":', jsonText(title), ',"p":', jsonText(output), ',"h":', jsonTexts(headings), ',"g":', jsonTexts(tags), ',"x":', jsonText(text), "}"].join("");
}

function isMarkedUnpublished(note: NoteRecord): boolean {
  const frontmatter = note.frontmatter;
  return (Object.hasOwn(frontmatter, "publish") && frontmatter.publish === false) || (Object.hasOwn(frontmatter, "draft") && frontmatter.draft === true);
}

function checkedFolder(folder: string): string {
  try {
    return normalizeVaultPath(folder);
  } catch (error) {
    throw new VaultError("INVALID_PATH", error instanceof Error ? error.message : String(error), folder);
  }
}

function linkKey(link: { kind: string; target: string; subpath?: LinkSubpath }): string {
  const heading = link.subpath && "heading" in link.subpath ? link.subpath.heading : "";
  const block = link.subpath && "block" in link.subpath ? link.subpath.block : "";
  return `${link.kind}\u0000${link.target}\u0000${heading}\u0000${block}`;
}

function anchorOf(subpath: LinkSubpath | undefined): string {
  if (!subpath) return "";
  return "heading" in subpath ? `#${slugifyHeading(subpath.heading)}` : `#^${subpath.block}`;
}

/** The part of a note an embed names: the lines under a heading, or a block without its id. Null when it is not there. */
function embeddedSection(text: string, subpath: LinkSubpath | undefined, note: NoteRecord): string | null {
  if (!subpath) return text;
  if ("heading" in subpath) {
    const slug = slugifyHeading(subpath.heading);
    const wanted = subpath.heading.trim().toLowerCase();
    const index = note.headings.findIndex((heading) => heading.text.trim().toLowerCase() === wanted || heading.slug === slug);
    if (index < 0) return null;
    const heading = note.headings[index];
    // The lines after the heading, up to one of its level or higher: found
    // line by line, without splitting the whole note.
    let from = 0;
    for (let line = 0; line <= heading.line; line++) {
      const newline = text.indexOf("\n", from);
      if (newline < 0) return "";
      from = newline + 1;
    }
    for (let at = from; ; ) {
      const newline = text.indexOf("\n", at);
      if (text.charCodeAt(at) === HASH) {
        const match = ATX_HEADING.exec(text.slice(at, newline < 0 ? text.length : newline));
        if (match && match[1].length <= heading.level) return at === from ? "" : text.slice(from, at - 1);
      }
      if (newline < 0) return text.slice(from);
      at = newline + 1;
    }
  }
  const block = note.blocks.find((candidate) => candidate.id === subpath.block);
  return block ? block.text : null;
}

/**
 * Turns the notes of a vault (or of one folder, or the paths given) into a
 * static website: a page per note with its backlinks, a home page, navigation
 * and search that run without a server, the embedded media when asked, and a
 * sitemap when the site's address is known.
 */
export async function publishSite(vault: PublishVault, options: PublishOptions = {}): Promise<PublishResult> {
  const siteTitle = options.title?.trim() || vault.name;
  const siteAddress = normalizeSiteAddress(options.baseUrl);
  const theme: SiteTheme = options.theme ?? "auto";
  const includeAttachments = options.includeAttachments === true;
  const folder = checkedFolder(options.folder ?? "");
  const paths = (options.paths ?? []).map(checkedFolder);

  const warnings: string[] = [];
  const warn = (text: string) => {
    if (!warnings.includes(text)) warnings.push(text);
  };

  // Which notes, in natural path order.
  const all = vault.allNotes();
  let chosen: NoteRecord[];
  if (folder === "" && paths.length === 0) chosen = all.slice();
  else {
    const picked = new Set<NoteRecord>();
    if (folder !== "") for (const note of all) if (isSameOrInside(folder, note.path)) picked.add(note);
    for (const path of paths) {
      const note = vault.getNote(path);
      if (note) picked.add(note);
      else for (const candidate of all) if (isSameOrInside(path, candidate.path)) picked.add(candidate);
    }
    chosen = [...picked];
  }
  chosen.sort((a, b) => comparePathNames(a.path, b.path));
  const notes = chosen.filter((note) => {
    if (!isMarkedUnpublished(note)) return true;
    warn(`"${note.path}" was skipped: it is marked publish: false / draft: true.`);
    return false;
  });
  if (notes.length === 0) throw new VaultError("NOT_FOUND", "There are no notes to publish");

  const base = folder !== "" && notes.every((note) => isSameOrInside(folder, note.path)) ? folder : "";
  const relativeToBase = (path: string) => (base === "" ? path : path.slice(base.length + 1));
  const outputs = new SiteOutputs();
  const pages = new Map<string, Page>();
  const addressesFrom = relativeAddressesFrom();
  for (const note of notes) {
    const output = outputs.claimPage(relativeToBase(note.path));
    const title = note.title || note.stem;
    pages.set(note.path, {
      source: note.path,
      output,
      title,
      escapedTitle: escapeHtml(title),
      note,
      index: pages.size,
      retitled: title !== note.title,
      addressOf: addressesFrom(output),
    });
  }

  // Attachments: each examined once, named once, read at the end.
  const assets = new Map<string, string>();
  const unsafe = new Set<string>();
  const examined = new Set<string>();
  const assetOutput = (path: string): string | null => {
    if (!MEDIA_CATEGORIES.has(fileCategory(path))) {
      warn(`"${path}" was not published: only images, audio, video and PDF files are copied.`);
      return null;
    }
    if (unsafe.has(path)) return null;
    let output = assets.get(path);
    if (output === undefined) {
      output = outputs.claim(isSameOrInside(base, path) && base !== "" ? relativeToBase(path) : base === "" ? path : `${OUTSIDE_ASSETS_FOLDER}/${path}`);
      assets.set(path, output);
    }
    return output;
  };
  const examineSvg = async (path: string) => {
    if (examined.has(path)) return;
    examined.add(path);
    const text = new TextDecoder().decode(await vault.readFileBytes(path));
    if (!isSafeSvg(text)) {
      unsafe.add(path);
      warn(`"${path}" was not published: the SVG contains scripts or external references.`);
    }
  };

  // Each link target is resolved once per call and folder: where a target
  // leads depends only on the linking note's folder (it anchors relative paths
  // and breaks ties between names), except the empty target, which is the
  // linking note itself. Subpaths and link kinds do not change the file. A
  // name found without a tie, in a target no folder can change, leads to the
  // same file from every folder, so it is kept for the whole site.
  // The page a target leads to is looked up once, on its first link.
  // Whether the file is an SVG to examine is asked once per target, not per link.
  type Resolved = { path: string | null; exists: boolean; page?: Page | null; svg?: boolean };
  const everywhere = new Map<string, Resolved>();
  const perFolder = new Map<string, Map<string, Resolved>>();
  const resolve = (fromPath: string, link: { target: string }): Resolved => {
    const target = link.target;
    const shared = everywhere.get(target);
    if (shared !== undefined) return shared;
    const scope = target.trim() === "" ? `\u0000${fromPath}` : parentPath(fromPath);
    let known = perFolder.get(scope);
    if (known === undefined) perFolder.set(scope, (known = new Map()));
    let resolved = known.get(target);
    if (resolved === undefined) {
      // Without the subpath: the heading or block it names does not change the file.
      const answer = vault.resolveLink(fromPath, target);
      resolved = { path: answer.path, exists: answer.exists };
      if (answer.exists && answer.ambiguous !== true && target.trim() !== "" && !FOLDER_DEPENDENT_TARGET.test(target.trim())) everywhere.set(target, resolved);
      else known.set(target, resolved);
    }
    return resolved;
  };

  // A heading's anchor is worked out once: many notes link to the same few headings.
  const anchors = new Map<string, string>();
  const anchorFor = (subpath: LinkSubpath | undefined): string => {
    if (subpath === undefined || !("heading" in subpath)) return anchorOf(subpath);
    let anchor = anchors.get(subpath.heading);
    if (anchor === undefined) anchors.set(subpath.heading, (anchor = anchorOf(subpath)));
    return anchor;
  };

  const linkFor = (link: RenderLink, fromPath: string, page: Page): LinkResolution => {
    if (link.target === "") {
      return link.subpath ? { href: anchorFor(link.subpath), exists: true } : { exists: true };
    }
    const resolved = resolve(fromPath, link);
    if (resolved.path === null || !resolved.exists) return { exists: false };
    if (resolved.page === undefined) resolved.page = pages.get(resolved.path) ?? null;
    const target = resolved.page;
    if (target) return { href: page.addressOf(target.output) + anchorFor(link.subpath), exists: true, title: target.title };
    if (includeAttachments && fileCategory(resolved.path) !== "note") {
      const output = assetOutput(resolved.path);
      if (output !== null) return { href: page.addressOf(output), exists: true };
    }
    return { exists: false };
  };

  /**
   * Renders a text of the note at `textPath`, its unpublished links made text;
   * `links` are the text's links when the index has them already.
   */
  const renderText = async (text: string, textPath: string, page: Page, enclosing: readonly string[], known?: readonly NoteLink[]): Promise<string> => {
    const links = known ?? parseNoteLinks(text);
    // The text's embeds by link, made on the first: most texts embed nothing.
    let embeds: Map<string, EmbedResolution> | null = null;
    // Whether the HTML can hold a link `unlinkUnpublished` changes: one drawn
    // unresolved or without an address, or the title link of a note embed.
    // Most pages hold none, and looking costs a copy of the whole page.
    let unlinkable = false;
    for (const link of links) {
      if (link.external) {
        if (link.embed) (embeds ??= new Map()).set(linkKey(link), UNRESOLVED);
        continue;
      }
      // A plain link is resolved here only to find the SVG files it may copy.
      if (!link.embed && !includeAttachments) continue;
      const resolved = resolve(textPath, link);
      const path = resolved.exists ? resolved.path : null;
      if (path !== null && includeAttachments && (resolved.svg ??= SVG_FILE.test(path))) await examineSvg(path);
      if (!link.embed) continue;
      const key = linkKey(link);
      if (embeds?.has(key) === true) continue;
      const embed = path === null ? UNRESOLVED : await embedFor(path, link.subpath, textPath, page, enclosing);
      if (embed.kind === "note") unlinkable = true;
      (embeds ??= new Map()).set(key, embed);
    }
    const html = renderMarkdown(text, {
      allowHtml: false,
      disableTaskCheckboxes: true,
      // The site keeps every page until it is done.
      joinedOutput: true,
      resolveLink: (link) => {
        let answer: LinkResolution | undefined;
        try {
          answer = linkFor(link, textPath, page);
        } finally {
          // An address with a colon may read as a scheme the renderer refuses, which leaves the link without one.
          if (answer === undefined || !answer.exists || answer.href === undefined || answer.href.includes(":")) unlinkable = true;
        }
        return answer;
      },
      resolveEmbed: (link) => embeds?.get(linkKey(link)) ?? UNRESOLVED,
    });
    return unlinkable ? unlinkUnpublished(html) : html;
  };

  const embedFor = async (path: string, subpath: LinkSubpath | undefined, textPath: string, page: Page, enclosing: readonly string[]): Promise<EmbedResolution> => {
    const category = fileCategory(path);
    if (category === "note") {
      const target = pages.get(path);
      if (!target || enclosing.includes(path) || enclosing.length >= MAX_ENCLOSING_NOTES) return UNRESOLVED;
      const section = embeddedSection(texts[target.index], subpath, target.note);
      if (section === null) return UNRESOLVED;
      const html = await renderText(section, path, page, [...enclosing, textPath], subpath ? undefined : target.note.links);
      const title = subpath && "heading" in subpath ? subpath.heading : target.title;
      return { kind: "note", html, title };
    }
    if (MEDIA_CATEGORIES.has(category) && includeAttachments) {
      const output = assetOutput(path);
      if (output !== null) return { kind: category as "image" | "audio" | "video" | "pdf", src: page.addressOf(output) };
    }
    return UNRESOLVED;
  };

  // Every page's text at once: the engine answers from the texts its index
  // holds where the files have not changed since, with one look at each file.
  const texts = await vault.readNoteTexts([...pages.keys()]);
  const linkingNotes = vault.getBacklinkSourcesOfMany(pages.keys());

  // Every body is rendered before any page is put together: rendering leaves
  // much short-lived garbage and the pages are kept, and publishing spends less
  // time with the two apart than interleaved page by page. Nothing put together
  // afterwards names an attachment or warns, so these happen in the same order.
  const bodies: string[] = [];
  for (const page of pages.values()) bodies.push(await renderText(texts[page.index], page.note.path, page, [], page.note.links));

  // Pages, in natural order of their notes.
  const files = new Map<string, string | Uint8Array>();
  // The search index is written an entry at a time, each made safe on its own:
  // one call over the whole index builds it from pieces, which a search of the
  // whole text for "<" would then copy into one.
  const search: string[] = [];
  const writePage = sitePageWriter(siteTitle, theme, siteAddress);
  for (const page of pages.values()) {
    const note = page.note;
    const text = texts[page.index];
    // The frontmatter is not the note's text: it is neither a description nor something to find the page by.
    // Only its beginning is shown or searched: the rest of a long note is not reduced.
    const plain = collapsedPlainText(text.slice(locateFrontmatter(text).bodyStart), SEARCH_TEXT_LIMIT);
    const body = bodies[page.index];
    // The article is put together by concatenation: joining pieces would copy
    // the rendered body once more, and the page is copied whole when packed.
    let article = "<article>";
    if (!note.headings.some((heading) => heading.level === 1)) article += `\n<h1 class="note-title">${page.escapedTitle}</h1>`;
    if (note.tags.length > 0) {
      let tags = '\n<ul class="note-tags">';
      for (const tag of note.tags) tags += `<li>#${escapeHtml(tag)}</li>`;
      article += tags + "</ul>";
    }
    article += "\n" + body + "\n</article>";
    // The engine lists each linking note once, by its note's title.
    const sources = linkingNotes.get(note.path);
    let listed: Page[] | null = null;
    let retitled = false;
    if (sources !== undefined) {
      for (const source of sources) {
        const from = pages.get(source);
        if (from === undefined || from === page) continue;
        (listed ??= []).push(from);
        if (from.retitled) retitled = true;
      }
    }
    if (listed !== null) {
      // The engine's order is by note title: only a retitled page can upset it.
      if (retitled) listed.sort((a, b) => comparePathNames(a.title, b.title));
      // One join of the pieces: the site keeps the list until it is done, as one string rather than many.
      const items: string[] = ['\n<section class="backlinks"><h2>Linked from</h2><ul>'];
      // An address between outputs is percent-encoded: it holds nothing HTML would need escaped.
      for (const from of listed) items.push('<li><a href="', page.addressOf(from.output), '">', from.escapedTitle, "</a></li>");
      items.push("</ul></section>");
      article += items.join("");
    }
    const given = Object.hasOwn(note.frontmatter, "description") ? note.frontmatter.description : undefined;
    const description = typeof given === "string" ? given : plain.slice(0, DESCRIPTION_LIMIT);
    files.set(page.output, writePage(page.output, page.title, description, article));
    const headings = note.headings.map((heading) => heading.text);
    search.push(searchEntryJson(page.title, page.output, headings, note.tags, plain.slice(0, SEARCH_TEXT_LIMIT).toLowerCase()));
  }

  for (const [path, output] of assets) files.set(output, await vault.readFileBytes(path));

  const published: PublishedPage[] = [...pages.values()]
    .map((page) => ({ source: page.source, output: page.output, title: page.title }))
    .sort((a, b) => comparePathNames(a.output, b.output));
  files.set("index.html", sitePageHtml({
    output: "index.html",
    title: siteTitle,
    siteTitle,
    description: `${siteTitle}: ${published.length} notes`,
    theme,
    siteAddress,
    body: homeBody(siteTitle, published, addressesFrom("index.html")),
  }));
  files.set("site.js", SITE_SCRIPT);
  // What JSON.stringify({ title, notes }) writes, made safe, in one join: the
  // text is too long to be copied again without a cost.
  const entries = search.length > 0 ? search : [""];
  entries[0] = `{"title":${scriptSafe(JSON.stringify(siteTitle))},"notes":[${entries[0]}`;
  entries[entries.length - 1] += "]}";
  const index = entries.join(",");
  files.set("search-index.json", index);
  files.set("search-index.js", `${SEARCH_GLOBAL}${index};\n`);
  if (siteAddress !== null) files.set("sitemap.xml", sitemapXml(siteAddress, published.map((page) => page.output)));

  return {
    files,
    pages: published,
    warnings,
    zip: () => {
      const encoder = new TextEncoder();
      return buildZip([...files].map(([path, data]) => ({ path, data: typeof data === "string" ? encoder.encode(data) : data })));
    },
  };
}
