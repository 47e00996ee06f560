import { habitTrackerDefinitions, isHabitRow, type PlannerSource, type SessionContext } from "@corvane/core";

/** The planner's sources of a vault: every note outside the templates folder, habits marked. */
export function plannerSources(ctx: Pick<SessionContext, "vault" | "settings">): PlannerSource[] {
  const notes = ctx.vault.allNotes();
  const templates = ctx.settings.get().templates.folder.trim().replace(/^\/+|\/+$/g, "");
  const trackers = habitTrackerDefinitions(notes);
  const sources: PlannerSource[] = [];
  for (const note of notes) {
    if (templates !== "" && (note.path === templates || note.path.startsWith(templates + "/"))) continue;
    sources.push({ path: note.path, frontmatter: note.frontmatter, title: note.title, tags: note.tags, habit: trackers.length > 0 && isHabitRow(note, trackers) });
  }
  return sources;
}
