import { refuseBadSegments, refuseMalformedText } from "./segmentRules";
import { normalizeVaultPath } from "./vaultPath";
import { VaultError } from "./vaultError";

const ILLEGAL_CHARACTER = /[<>:"|?*\u0000-\u001f]/;
const DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

/**
 * The vault engine's path rule: the normalised path (the root allowed), or a
 * thrown `VaultError` naming the path as given. Looser than the client rules:
 * no segment length limit and only the classic device names.
 */
export function checkEnginePath(path: unknown): string {
  if (typeof path !== "string") throw new VaultError("INVALID_PATH", "Path must be a string");
  refuseMalformedText(path);
  if (path.startsWith("/") || path.startsWith("\\")) {
    throw new VaultError("INVALID_PATH", "Absolute paths are not allowed", path);
  }
  const normalized = normalizeVaultPath(path);
  if (normalized === "") return normalized;
  refuseBadSegments(normalized, path, { illegalCharacter: ILLEGAL_CHARACTER, deviceName: DEVICE_NAME });
  return normalized;
}

/** `checkEnginePath` that also refuses the vault root. */
export function checkEngineEntryPath(path: unknown): string {
  const normalized = checkEnginePath(path);
  if (normalized === "") {
    throw new VaultError("INVALID_PATH", "The vault root cannot be used here", path as string);
  }
  return normalized;
}
