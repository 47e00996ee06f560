function segmentsOf(path: string): string[] {
  return path === "" ? [] : path.split("/");
}

/** The relative text that leads from folder `from` to the vault path `to` ("../c/d.md"). */
export function relativeLinkPath(from: string, to: string): string {
  const fromSegments = segmentsOf(from);
  const toSegments = segmentsOf(to);
  let shared = 0;
  // The target's own name is never a shared folder, even when a folder has that name.
  const limit = Math.min(fromSegments.length, Math.max(0, toSegments.length - 1));
  while (shared < limit && fromSegments[shared] === toSegments[shared]) shared++;
  const ups: string[] = new Array(fromSegments.length - shared).fill("..");
  return [...ups, ...toSegments.slice(shared)].join("/");
}

/** The vault path that `relative` names from folder `base`; null when it climbs above the root. */
export function resolveRelativePath(base: string, relative: string): string | null {
  const segments = segmentsOf(base);
  for (const segment of relative.replace(/\\/g, "/").split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (segments.length === 0) return null;
      segments.pop();
    } else {
      segments.push(segment);
    }
  }
  return segments.join("/");
}
