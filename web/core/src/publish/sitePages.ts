import { escapeHtml } from "@corvane/markdown";
import { SITE_CSP, SITE_STYLES } from "./siteStyles";
import { encodeOutputPath, rootPrefix } from "./siteOutputs";

/** The policy as it stands in every page's head, escaped once. */
const ESCAPED_CSP = escapeHtml(SITE_CSP);

/** How published pages are coloured: fixed, or following the visitor's preference. */
export type SiteTheme = "auto" | "light" | "dark";

/** What a published page document is made of. */
export interface SitePageInput {
  readonly output: string;
  readonly title: string;
  readonly siteTitle: string;
  readonly description: string;
  readonly theme: SiteTheme;
  readonly siteAddress: string | null;
  /** The page's body HTML, rendered and cleaned already. */
  readonly body: string;
}

/** A whole page document: head with the policy, the sidebar with search and navigation, the body, the two scripts. */
export function sitePageHtml(page: SitePageInput): string {
  return sitePageWriter(page.siteTitle, page.theme, page.siteAddress)(page.output, page.title, page.description, page.body);
}

/**
 * `sitePageHtml` for the pages of one site: what every page shares (the
 * theme, the policy, the styles, the site title) is escaped and put together
 * once, and what depends only on a page's depth once per depth.
 */
export function sitePageWriter(
  siteTitle: string,
  theme: SiteTheme,
  siteAddress: string | null,
): (output: string, title: string, description: string, body: string) => string {
  const escapedSiteTitle = escapeHtml(siteTitle);
  const titleSuffix = ` - ${siteTitle}`;
  const afterDescription = `<style>${SITE_STYLES}</style>\n</head>\n`;
  // By depth (the root prefix is "../" per folder level): the document up to
  // its title, and from the sidebar to the body.
  const byDepth: Array<{ readonly head: string; readonly sidebar: string; readonly scripts: string }> = [];
  const piecesFor = (output: string) => {
    let depth = 0;
    for (let slash = output.indexOf("/"); slash >= 0; slash = output.indexOf("/", slash + 1)) depth++;
    let pieces = byDepth[depth];
    if (pieces === undefined) {
      const root = escapeHtml(rootPrefix(output));
      pieces = {
        head:
          "<!DOCTYPE html>\n" +
          `<html lang="en" data-theme="${escapeHtml(theme)}" data-root="${root}">\n<head>\n` +
          '<meta charset="utf-8">\n<meta name="viewport" content="width=device-width, initial-scale=1">\n' +
          `<meta http-equiv="Content-Security-Policy" content="${ESCAPED_CSP}">\n` +
          '<meta name="referrer" content="no-referrer">\n<meta name="generator" content="Corvane">\n<title>',
        sidebar:
          '">\n<div class="layout">\n' +
          '<nav class="sidebar" aria-label="Site navigation">\n' +
          `<a class="site-title" href="${root}index.html">${escapedSiteTitle}</a>\n` +
          '<input id="cr-search" type="search" placeholder="Search" aria-label="Search this site" autocomplete="off">\n' +
          '<ul id="cr-results" aria-live="polite"></ul>\n<div id="cr-nav"></div>\n' +
          `<noscript><a href="${root}index.html">All pages</a></noscript>\n</nav>\n<main>\n`,
        scripts: `\n</main>\n</div>\n<script src="${root}search-index.js"></script>\n<script src="${root}site.js"></script>\n</body>\n</html>\n`,
      };
      byDepth[depth] = pieces;
    }
    return pieces;
  };
  return (output, title, description, body) => {
    const pieces = piecesFor(output);
    const shownTitle = title === siteTitle ? title : title + titleSuffix;
    const canonical = siteAddress === null ? "" : `<link rel="canonical" href="${escapeHtml(`${siteAddress}/${encodeOutputPath(output)}`)}">\n`;
    // What is the page's own around the styles is joined into one string: the
    // site keeps every page until it is done, and a description cut out of a
    // note's plain text would otherwise keep all of that text.
    const own = [
      escapeHtml(shownTitle),
      '</title>\n<meta name="description" content="',
      escapeHtml(description),
      '">\n',
      canonical,
    ].join("");
    return pieces.head + own + afterDescription + '<body data-page="' + escapeHtml(output) + pieces.sidebar + body + pieces.scripts;
  };
}

/**
 * The home page's body: the site title and every page by output path, under a
 * heading per folder. `addressOf` gives an output's address from the top of
 * the site (its encoded path) when the caller has them already.
 */
export function homeBody(
  siteTitle: string,
  pages: readonly { readonly output: string; readonly title: string }[],
  addressOf: (output: string) => string = encodeOutputPath,
): string {
  const items: string[] = [];
  let folder = "";
  for (const page of pages) {
    const slash = page.output.lastIndexOf("/");
    const pageFolder = slash < 0 ? "" : page.output.slice(0, slash);
    if (pageFolder !== folder && pageFolder !== "") items.push(`<li class="home-folder">${escapeHtml(pageFolder)}</li>`);
    folder = pageFolder;
    items.push(`<li><a href="${escapeHtml(addressOf(page.output))}">${escapeHtml(page.title)}</a></li>`);
  }
  return `<article><h1>${escapeHtml(siteTitle)}</h1>\n<ul class="home-list">\n${items.join("\n")}\n</ul></article>`;
}

function escapeXml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&apos;");
}

/** The sitemap: the site's address, then every page's, escaped for XML. */
export function sitemapXml(siteAddress: string, outputs: readonly string[]): string {
  const locations = [`${siteAddress}/`, ...outputs.map((output) => `${siteAddress}/${encodeOutputPath(output)}`)];
  return (
    '<?xml version="1.0" encoding="UTF-8"?>\n<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n' +
    locations.map((location) => `  <url><loc>${escapeXml(location)}</loc></url>`).join("\n") +
    "\n</urlset>\n"
  );
}
