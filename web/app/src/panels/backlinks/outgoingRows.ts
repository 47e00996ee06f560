import { parentPath, stemName, type FileCategory } from "@corvane/shared-types";
import type { LinkSubpath } from "@corvane/markdown";
import type { OutgoingLink } from "@corvane/vault-engine";

/** A target the note links to that exists. */
export interface ResolvedOutgoingRow {
  readonly key: string;
  readonly path: string;
  readonly label: string;
  readonly folder: string;
  readonly subpath: string;
  count: number;
  embed: boolean;
  readonly category: FileCategory | null;
  readonly heading?: string;
}

/** A target the note links to that does not exist yet. */
export interface UnresolvedOutgoingRow {
  readonly key: string;
  readonly label: string;
  readonly subpath: string;
  count: number;
  embed: boolean;
  readonly createPath?: string;
}

/** The outgoing-links panel's rows, each list in the order of its first link. */
export interface OutgoingGroups {
  readonly resolved: ResolvedOutgoingRow[];
  readonly unresolved: UnresolvedOutgoingRow[];
}

/** The text a link's heading or block adds after the target: "#heading", "#^block" or nothing. */
export function subpathText(subpath: LinkSubpath | undefined): string {
  if (!subpath) return "";
  return "heading" in subpath ? "#" + subpath.heading : "#^" + subpath.block;
}

/** Groups a note's links by where they lead; external links are left out. */
export function groupOutgoingLinks(links: readonly OutgoingLink[]): OutgoingGroups {
  const resolved = new Map<string, ResolvedOutgoingRow>();
  const unresolved = new Map<string, UnresolvedOutgoingRow>();
  for (const { link, resolved: target } of links) {
    if (link.external) continue;
    const subpath = subpathText(link.subpath);
    if (target.exists && target.path !== null) {
      const key = target.path + "\u0000" + subpath;
      const row = resolved.get(key);
      if (row) {
        row.count += 1;
        row.embed ||= link.embed;
        continue;
      }
      const heading = link.subpath && "heading" in link.subpath ? link.subpath.heading : undefined;
      resolved.set(key, {
        key: "r:" + key,
        path: target.path,
        label: stemName(target.path),
        folder: parentPath(target.path),
        subpath,
        count: 1,
        embed: link.embed,
        category: target.category,
        ...(heading !== undefined ? { heading } : {}),
      });
    } else {
      const label = link.target === "" ? link.raw : link.target;
      const key = label.toLowerCase() + "\u0000" + subpath;
      const row = unresolved.get(key);
      if (row) {
        row.count += 1;
        row.embed ||= link.embed;
        continue;
      }
      unresolved.set(key, { key: "u:" + key, label, subpath, count: 1, embed: link.embed, ...(target.createPath !== undefined ? { createPath: target.createPath } : {}) });
    }
  }
  return { resolved: [...resolved.values()], unresolved: [...unresolved.values()] };
}
