import { classifyPlannerNote, DAY_MINUTES, dayNumber, minuteNumber, occurrencesInWindow, type PlannerOccurrence, type PlannerSource, type PlannerWindow } from "@corvane/core";

const KIND_ORDER: Record<PlannerOccurrence["kind"], number> = { event: 0, task: 1, habit: 2 };
const titleCollator = new Intl.Collator("en", { numeric: true, sensitivity: "base" });

/**
 * Planner order (start with all-day items first on their day, kind, end,
 * title, path). Titles are ranked once, so the sort compares numbers where it
 * would otherwise ask the collator thousands of times.
 */
export function sortOccurrences(occurrences: readonly PlannerOccurrence[]): PlannerOccurrence[] {
  const titles = [...new Set(occurrences.map((occurrence) => occurrence.title))].sort(titleCollator.compare);
  const rank = new Map<string, number>();
  titles.forEach((title, index) => rank.set(title, index > 0 && titleCollator.compare(titles[index - 1]!, title) === 0 ? rank.get(titles[index - 1]!)! : index));
  const keyed = occurrences.map((occurrence) => ({
    occurrence,
    key: occurrence.allDay ? dayNumber(occurrence.start) * DAY_MINUTES - 0.5 : minuteNumber(occurrence.start),
    title: rank.get(occurrence.title)!,
  }));
  keyed.sort((a, b) => {
    if (a.key !== b.key) return a.key - b.key;
    const x = a.occurrence;
    const y = b.occurrence;
    const byEnd = x.end < y.end ? -1 : x.end > y.end ? 1 : 0;
    return KIND_ORDER[x.kind] - KIND_ORDER[y.kind] || byEnd || a.title - b.title || (x.path < y.path ? -1 : x.path > y.path ? 1 : 0);
  });
  return keyed.map((entry) => entry.occurrence);
}

interface Entry {
  readonly source: PlannerSource;
  readonly window: string;
  readonly occurrences: readonly PlannerOccurrence[];
}

function sameSource(a: PlannerSource, b: PlannerSource): boolean {
  return a.frontmatter === b.frontmatter && a.title === b.title && a.tags === b.tags && a.habit === b.habit && a.links === b.links && a.body === b.body;
}

/**
 * The planner's occurrences of a window, worked out again only for notes
 * whose index record changed since the last call: an edit of one note, or a
 * step back to a window just shown, leaves the other notes' occurrences as
 * they were. Answers the same list, in the same order, as `plannerOccurrences`.
 */
export function createOccurrenceCache(): (sources: readonly PlannerSource[], window: PlannerWindow) => PlannerOccurrence[] {
  let entries = new Map<string, Entry>();
  // Most notes are no planner item in any window: a note is classified once
  // per frontmatter record (read-only, replaced when the note changes), so
  // neither a step to another window nor sources built anew ask again.
  const classified = new WeakMap<object, { tags: PlannerSource["tags"]; habit: PlannerSource["habit"]; off: boolean }>();
  const offPlanner = (source: PlannerSource): boolean => {
    const known = classified.get(source.frontmatter);
    if (known !== undefined && known.tags === source.tags && known.habit === source.habit) return known.off;
    const off = classifyPlannerNote(source) === null;
    classified.set(source.frontmatter, { tags: source.tags, habit: source.habit, off });
    return off;
  };
  return (sources, window) => {
    const key = `${window.start}/${window.end}`;
    const next = new Map<string, Entry>();
    const all: PlannerOccurrence[] = [];
    for (const source of sources) {
      if (offPlanner(source)) continue;
      const old = entries.get(source.path);
      const occurrences = old !== undefined && old.window === key && sameSource(old.source, source) ? old.occurrences : occurrencesInWindow(source, window);
      next.set(source.path, { source, window: key, occurrences });
      for (const occurrence of occurrences) all.push(occurrence);
    }
    entries = next;
    return sortOccurrences(all);
  };
}
