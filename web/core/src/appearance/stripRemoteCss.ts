const IMPORT_RULE = /@import\b[^;]*;?/gi;
// `url(`, an optional quote and spaces, then an address that leaves the page: protocol-relative or http(s).
const REMOTE_URL = /url\(\s*['"]?\s*(?:\/\/|https?:\/\/)[^)]*\)/gi;

/** What stands in for a removed import rule. */
export const IMPORT_REMOVED = "/* @import removed: remote styles are not loaded */";
/** What stands in for a removed remote address. */
export const REMOTE_URL_REMOVED = "none /* remote url removed */";

/**
 * Takes the obvious ways of loading from the network out of a stylesheet:
 * every import rule (local ones too) and every `url()` of a remote address.
 * It is a courtesy, not the barrier: escapes such as `u\72 l(` pass it, and
 * the page's content security policy, which names no outside host, is what
 * keeps requests from leaving.
 */
export function stripRemoteCss(text: string): string {
  return text.replace(IMPORT_RULE, IMPORT_REMOVED).replace(REMOTE_URL, REMOTE_URL_REMOVED);
}
