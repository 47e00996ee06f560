import { habitTrackerDefinitions, isHabitRow, type PlannerSource, type SessionContext } from "@corvane/core";

/** The sources worked out for a vault's note records while its trackers and templates folder stay as they were. */
interface SourceCache {
  readonly key: string;
  readonly byNote: WeakMap<object, PlannerSource>;
}

const caches = new WeakMap<object, SourceCache>();

/**
 * The planner's sources of a vault: every note outside the templates folder,
 * habits marked. Index records are replaced, never changed, when a note
 * changes, and whether a note is a habit depends only on its path and the
 * trackers: so an unchanged record keeps its source object while the trackers'
 * folders and the templates folder stay the same.
 */
export function plannerSources(ctx: Pick<SessionContext, "vault" | "settings">): PlannerSource[] {
  const notes = ctx.vault.allNotes();
  const templates = ctx.settings.get().templates.folder.trim().replace(/^\/+|\/+$/g, "");
  const trackers = habitTrackerDefinitions(notes);
  const key = JSON.stringify([templates, trackers.map((tracker) => [tracker.path, tracker.source.folder, tracker.source.recursive])]);
  let cache = caches.get(ctx.vault);
  if (cache === undefined || cache.key !== key) caches.set(ctx.vault, (cache = { key, byNote: new WeakMap() }));
  const sources: PlannerSource[] = [];
  for (const note of notes) {
    if (templates !== "" && (note.path === templates || note.path.startsWith(templates + "/"))) continue;
    let source = cache.byNote.get(note);
    if (source === undefined) {
      source = { path: note.path, frontmatter: note.frontmatter, title: note.title, tags: note.tags, habit: trackers.length > 0 && isHabitRow(note, trackers) };
      cache.byNote.set(note, source);
    }
    sources.push(source);
  }
  return sources;
}
