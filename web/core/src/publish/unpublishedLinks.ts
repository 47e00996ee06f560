// Links a published page draws but cannot follow become text: a link to a
// note that is not published (or does not exist) is muted, and a link without
// an address (the title of a note embed) keeps only its text.

const INTERNAL_LINK = '<a class="cr-link cr-link-internal"';
const UNRESOLVED_LINK = '<a class="cr-link cr-link-internal cr-link-unresolved"';
const ADDRESSLESS_MARK = 'role="link"';
const LINK_END = "</a>";
const WHITE_SPACE = /\s/;

/** Whether the start tag between `from` and `tagEnd` holds ` role="link"` (after any white space). */
function hasAddresslessMark(html: string, from: number, tagEnd: number): boolean {
  for (let mark = html.indexOf(ADDRESSLESS_MARK, from + 1); mark >= 0 && mark < tagEnd; mark = html.indexOf(ADDRESSLESS_MARK, mark + 1)) {
    if (WHITE_SPACE.test(html[mark - 1])) return true;
  }
  return false;
}

/**
 * Every link whose start tag begins with `opening` (and, with `addressless`,
 * holds the mark of a link without an address) up to its first "</a>" becomes
 * `spanOpen`, its content and "</span>". Links are found by their fixed
 * beginning and their ends by search, left to right, as a global replace of
 * /opening[^>]*>([\s\S]*?)<\/a>/ (with the mark looked for ahead) finds them.
 */
function replaceLinks(html: string, opening: string, addressless: boolean, spanOpen: string): string {
  let result = "";
  let copied = 0;
  for (let start = html.indexOf(opening); start >= 0; ) {
    const tagEnd = html.indexOf(">", start + opening.length);
    // Without a ">" or an "</a>" after it, no later link matches either.
    if (tagEnd < 0) break;
    if (addressless && !hasAddresslessMark(html, start + opening.length, tagEnd)) {
      start = html.indexOf(opening, start + 1);
      continue;
    }
    const end = html.indexOf(LINK_END, tagEnd + 1);
    if (end < 0) break;
    result += html.slice(copied, start) + spanOpen + html.slice(tagEnd + 1, end) + "</span>";
    copied = end + LINK_END.length;
    start = html.indexOf(opening, copied);
  }
  return copied === 0 ? html : result + html.slice(copied);
}

/** Makes drawn-but-unpublished links plain text: unresolved ones muted, address-less ones as their text. */
export function unlinkUnpublished(html: string): string {
  // Each pass looks for a fixed text first: most pages hold neither kind of link.
  let result = html;
  if (result.includes(UNRESOLVED_LINK)) result = replaceLinks(result, UNRESOLVED_LINK, false, '<span class="cr-unpublished">');
  if (result.includes(ADDRESSLESS_MARK)) result = replaceLinks(result, INTERNAL_LINK, true, '<span class="cr-embed-title-text">');
  return result;
}
