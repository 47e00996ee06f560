import { normalizeVaultPath } from "./vaultPath";
import { refuseBadSegments, refuseMalformedText } from "./segmentRules";
import { VaultError } from "./vaultError";

/** The longest path segment the desktop file systems take, in UTF-8 bytes. */
const MAX_SEGMENT_BYTES = 255;

const ILLEGAL_CHARACTER = /[<>:|?*\\"\u0000-\u001f\u007f]/;
const DEVICE_NAME = /^(con|prn|aux|nul|conin\$|conout\$|(com|lpt)[0-9\u00b9\u00b2\u00b3])(\..*)?$/i;

function refuseLeadingSeparator(path: string): void {
  if (path.startsWith("/") || path.startsWith("\\")) {
    if (path.length > 1 && (path[1] === "/" || path[1] === "\\")) {
      throw new VaultError("OUTSIDE_VAULT", "UNC paths are not allowed", path);
    }
    throw new VaultError("INVALID_PATH", "Absolute paths are not allowed", path);
  }
}

/**
 * The client path rules: the normalised vault path, or a thrown `VaultError`
 * naming the path. Applied before any path leaves the page; the root (empty) is allowed.
 */
export function validateVaultPath(path: unknown): string {
  if (typeof path !== "string") throw new VaultError("INVALID_PATH", "Path must be a string");
  refuseMalformedText(path);
  refuseLeadingSeparator(path);
  const normalized = normalizeVaultPath(path);
  if (normalized === "") return normalized;
  refuseBadSegments(normalized, path, { illegalCharacter: ILLEGAL_CHARACTER, deviceName: DEVICE_NAME, maxSegmentBytes: MAX_SEGMENT_BYTES });
  return normalized;
}

/** `validateVaultPath` that also refuses the vault root. */
export function validateUserPath(path: unknown): string {
  const normalized = validateVaultPath(path);
  if (normalized === "") {
    throw new VaultError("INVALID_PATH", "The vault root cannot be used here", path as string);
  }
  return normalized;
}

/** Whether `validateVaultPath` accepts `path`. */
export function isValidVaultPath(path: unknown): boolean {
  try {
    validateVaultPath(path);
    return true;
  } catch {
    return false;
  }
}
