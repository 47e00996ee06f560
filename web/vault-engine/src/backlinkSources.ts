import { comparePathNames, compareCodeUnits } from "@corvane/shared-types";
import type { IndexStore } from "./indexStore";

/**
 * The paths of the notes linking to `path`, in the order `backlinksOf` gives
 * them (source title, then path), without the links and their context lines:
 * callers that only list the linking notes (a published site asks for every
 * page) need not pay for cutting a context line out of each source's text.
 */
export function backlinkSourcesOf(store: IndexStore, path: string): string[] {
  const sources: { path: string; title: string }[] = [];
  for (const source of store.linkersOf(path).keys()) {
    const entry = store.notes.get(source);
    if (entry) sources.push({ path: source, title: entry.record.title });
  }
  sources.sort((a, b) => comparePathNames(a.title, b.title) || compareCodeUnits(a.path, b.path));
  return sources.map((source) => source.path);
}

/**
 * `backlinkSourcesOf` for many notes at once, in the same order: the sources
 * of all of them are ordered once and each note's list follows that order. A
 * caller asking about every page of a site pays for one sort, not one per page.
 */
export function backlinkSourcesOfMany(store: IndexStore, paths: Iterable<string>): Map<string, string[]> {
  // What `linkersOf` does first for each path, done once: with every backlink
  // filed, the filed sources whose resolutions still reach the path link to it.
  store.fileBacklinks();
  const lists = new Map<string, string[]>();
  // Each source keeps the lists it belongs to: filled in the sources' order,
  // every list comes out in that order without being sorted itself.
  const sources = new Map<string, { path: string; title: string; lists: string[][] }>();
  for (const path of paths) {
    if (lists.has(path)) continue;
    const list: string[] = [];
    lists.set(path, list);
    for (const source of store.backlinkMap.get(path)) {
      const entry = store.notes.get(source);
      if (!entry || !entry.resolved.some((resolution) => resolution.path === path)) continue;
      let known = sources.get(source);
      if (known === undefined) sources.set(source, (known = { path: source, title: entry.record.title, lists: [] }));
      known.lists.push(list);
    }
  }
  const ordered = [...sources.values()].sort((a, b) => comparePathNames(a.title, b.title) || compareCodeUnits(a.path, b.path));
  for (const source of ordered) for (const list of source.lists) list.push(source.path);
  return lists;
}
