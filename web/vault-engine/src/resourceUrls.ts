// URLs the page can load for vault files: the back end's own where it has them,
// else object or data URLs made from the bytes, kept until the file changes.
import { VaultError, mediaTypeOf } from "@corvane/shared-types";
import type { EngineCore } from "./engineCore";

/** Bytes turned into Base64 per step, so no argument list grows past the engine's limits. */
const BASE64_SLICE = 32_768;

function canMakeObjectUrls(): boolean {
  return typeof URL !== "undefined" && typeof URL.createObjectURL === "function" && typeof Blob === "function";
}

function dataUrl(type: string, bytes: Uint8Array): string {
  let binary = "";
  for (let offset = 0; offset < bytes.length; offset += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(offset, offset + BASE64_SLICE));
  }
  return `data:${type};base64,${btoa(binary)}`;
}

function revokeObjectUrl(url: string): void {
  if (url.startsWith("blob:") && typeof URL !== "undefined" && typeof URL.revokeObjectURL === "function") {
    URL.revokeObjectURL(url);
  }
}

/**
 * A URL the page can load for a file: the back end's own when it has one,
 * else one made from the bytes and kept until the file changes.
 */
export async function getResourceUrl(core: EngineCore, path: string): Promise<string> {
  const checked = core.userPath(path);
  const media = core.fs.mediaUrl?.(checked);
  if (media) return media;
  const stat = await core.fs.stat(checked);
  if (stat === null || stat.kind !== "file") throw new VaultError("NOT_FOUND", "File not found: " + checked, checked);
  const cached = core.blobUrls.get(checked);
  if (cached && cached.mtimeMs === stat.mtimeMs) return cached.url;
  revokeResourceUrl(core, checked);
  const bytes = await core.fs.readBytes(checked);
  const type = mediaTypeOf(checked);
  // An object URL carries the page's origin: an SVG opened from one could run its scripts as the page.
  const url = type !== "image/svg+xml" && canMakeObjectUrls() ? URL.createObjectURL(new Blob([bytes as BlobPart], { type })) : dataUrl(type, bytes);
  core.blobUrls.set(checked, { url, mtimeMs: stat.mtimeMs });
  return url;
}

/** Forgets (and revokes) the URL made for a path. */
export function revokeResourceUrl(core: EngineCore, path: string): void {
  const cached = core.blobUrls.get(path);
  if (!cached) return;
  revokeObjectUrl(cached.url);
  core.blobUrls.delete(path);
}

/** Forgets (and revokes) every URL made. */
export function revokeAllResourceUrls(core: EngineCore): void {
  for (const { url } of core.blobUrls.values()) revokeObjectUrl(url);
  core.blobUrls.clear();
}
