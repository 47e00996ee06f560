import { VaultError } from "@corvane/shared-types";

/**
 * The site's address without query, fragment or trailing slashes; null when
 * none is given. Refuses anything that is not an absolute http(s) URL.
 */
export function normalizeSiteAddress(value: string | null | undefined): string | null {
  if (value === null || value === undefined || value.trim() === "") return null;
  let url: URL;
  try {
    url = new URL(value.trim());
  } catch {
    throw new VaultError("INVALID_PATH", `The site address "${value}" is not a valid URL`);
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") {
    throw new VaultError("INVALID_PATH", "The site address must start with http:// or https://");
  }
  url.search = "";
  url.hash = "";
  return url.href.replace(/\/+$/, "");
}
