// The two URL checks shared by the sanitiser and the renderer. Browsers ignore
// many invisible characters when they read a scheme, so they are removed from a
// copy first; a value without a scheme is relative to the page and passes.

const IGNORED_URL_CHARACTERS =
  /[\u0000-\u0020\u007f-\u009f\u00ad\u200b-\u200f\u2028-\u202f\u2060\ufeff]/g;
const SCHEME_PATTERN = /^([a-z][a-z0-9+.-]*):/i;
const LINK_SCHEMES = new Set(["http", "https", "mailto", "tel"]);
const SOURCE_SCHEMES = new Set(["http", "https", "blob", "asset"]);
const DATA_IMAGE_PATTERN = /^data:image\/(?:png|jpg|jpeg|gif|webp|avif|bmp)[;,]/i;

function urlScheme(value: string): { compact: string; scheme: string | null } {
  const compact = value.replace(IGNORED_URL_CHARACTERS, "");
  const match = SCHEME_PATTERN.exec(compact);
  return { compact, scheme: match ? match[1].toLowerCase() : null };
}

/** Whether a value may stand in an `href`: scheme-less, or http, https, mailto or tel. */
export function isSafeLinkUrl(value: string): boolean {
  // A scheme ends at a colon: most addresses a note links to are relative and hold none.
  if (!value.includes(":")) return true;
  const { scheme } = urlScheme(value);
  return scheme === null || LINK_SCHEMES.has(scheme);
}

/** The schemes of the addresses the renderer itself writes into `data-src` and `data-url`. */
const RENDERED_SCHEMES = new Set(["asset", "blob", "https", "http"]);

/**
 * Whether a value may stand in a `data-src` or `data-url`, which the reading
 * view later turns into frames: only what the renderer itself produces (asset,
 * blob, https, http, or a data URL of a raster image). Scheme-relative and
 * scheme-less values are refused, since a frame would resolve them against the
 * page and could load an outside page.
 */
export function isRenderedSourceUrl(value: string): boolean {
  const { compact, scheme } = urlScheme(value);
  if (scheme === null) return false;
  if (RENDERED_SCHEMES.has(scheme)) return true;
  return scheme === "data" && DATA_IMAGE_PATTERN.test(compact);
}

/**
 * Whether a value may stand in a `src` or `poster`: scheme-less, http, https,
 * blob, asset, or a data URL of a raster image type.
 */
export function isSafeSourceUrl(value: string): boolean {
  const { compact, scheme } = urlScheme(value);
  if (scheme === null || SOURCE_SCHEMES.has(scheme)) return true;
  return scheme === "data" && DATA_IMAGE_PATTERN.test(compact);
}
