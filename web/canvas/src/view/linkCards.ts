import { validateExternalLink } from "@corvane/shared-types";

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** The address a link card opens, or null when it is not an https or mailto link the program may open. */
export function normalizeCanvasLink(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const withScheme = SCHEME.test(trimmed) ? trimmed : `https://${trimmed}`;
  try {
    const normalized = new URL(withScheme).href;
    validateExternalLink(normalized);
    return normalized;
  } catch {
    return null;
  }
}

/** The short form a link card shows: a mail address, or the host without its "www." label; other text unchanged. */
export function displayHost(text: string): string {
  const normalized = normalizeCanvasLink(text);
  if (normalized === null) return text;
  const url = new URL(normalized);
  if (url.protocol === "mailto:") return decodedOrAsIs(url.pathname);
  return url.hostname.replace(/^www\./i, "");
}

/** The percent-decoded text, or the text itself when a stray "%" makes it undecodable. */
function decodedOrAsIs(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
