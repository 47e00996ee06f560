import { comparePathNames } from "@corvane/shared-types";
import type { IndexStore } from "./indexStore";

function compareCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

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
