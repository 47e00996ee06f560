import { VaultError } from "./vaultError";

const encoder = new TextEncoder();

/** What one set of path rules refuses in a segment. */
export interface SegmentRules {
  illegalCharacter: RegExp;
  deviceName: RegExp;
  maxSegmentBytes?: number;
}

/** A surrogate code unit without its partner: text that no file system can name. */
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

/** Refuses a path that is not well-formed UTF-16 (a lone surrogate), as the native side does. */
export function refuseMalformedText(path: string): void {
  if (LONE_SURROGATE.test(path)) throw new VaultError("INVALID_PATH", "Path is not valid text", path);
}

/**
 * Refuses the first segment of a normalised path that breaks `rules`, with a
 * `VaultError` naming the path as given. Shared by the client and engine rules,
 * which differ only in their tables.
 */
export function refuseBadSegments(normalized: string, path: string, rules: SegmentRules): void {
  for (const segment of normalized.split("/")) {
    if (rules.illegalCharacter.test(segment)) {
      throw new VaultError("INVALID_PATH", `Illegal character in path segment "${segment}"`, path);
    }
    if (segment.endsWith(".") || segment.endsWith(" ")) {
      throw new VaultError("INVALID_PATH", `Path segment "${segment}" ends with a dot or space`, path);
    }
    if (rules.deviceName.test(segment)) {
      throw new VaultError("INVALID_PATH", `"${segment}" is a reserved device name`, path);
    }
    if (rules.maxSegmentBytes !== undefined && encoder.encode(segment).length > rules.maxSegmentBytes) {
      throw new VaultError("INVALID_PATH", "Path segment is too long", path);
    }
  }
}
