import type { DatabaseNoteRecord, FilterNode, SortRule } from "./databaseModel";
import { createFilterContext, matchesFilter } from "./filterEvaluation";
import { noteField } from "./noteFields";
import { compareNatural, compareTypedValues, displayText, isEmptyValue, typedValueOf, type TypedValue } from "./typedValues";

/** What a note query filters and orders by. */
export interface NoteQuery {
  readonly filter?: FilterNode | null;
  readonly sort?: readonly SortRule[];
  /** At least 0 cuts the result to this many notes. */
  readonly limit?: number | null;
}

/** What a note query answers. */
export interface NoteQueryResult<N> {
  /** The kept notes in order, cut to the limit. */
  readonly rows: N[];
  /** Every kept note, before the limit. */
  readonly total: number;
  /** Each warning once, in the order first met. */
  readonly warnings: string[];
}

/** A note with its sort keys, worked out once per query rather than once per comparison. */
interface SortEntry<N> {
  note: N;
  /** Per rule: null for an empty value, else the value's form (null inside when it has none). */
  keys: ({ form: TypedValue | null } | null)[];
}

function sortKey(value: unknown): { form: TypedValue | null } | null {
  if (isEmptyValue(value)) return null;
  return { form: Array.isArray(value) ? typedValueOf(displayText(value)) : typedValueOf(value) };
}

function compareEntries<N extends DatabaseNoteRecord>(rules: readonly SortRule[], a: SortEntry<N>, b: SortEntry<N>): number {
  for (let index = 0; index < rules.length; index++) {
    const left = a.keys[index];
    const right = b.keys[index];
    // Empty values come last whatever the direction.
    if (left === null || right === null) {
      if (left === right) continue;
      return left === null ? 1 : -1;
    }
    if (left.form === null || right.form === null) continue;
    const order = compareTypedValues(left.form, right.form);
    if (order !== 0) return rules[index].direction === "desc" ? -order : order;
  }
  return compareNatural(a.note.path, b.note.path);
}

/**
 * Filters notes with a filter tree, orders them rule by rule (by path in
 * natural order without rules, and on ties), and cuts them to the limit.
 */
export function runNoteQuery<N extends DatabaseNoteRecord>(
  notes: readonly N[],
  query: NoteQuery,
  options: { now?: number } = {},
): NoteQueryResult<N> {
  const context = createFilterContext(options.now ?? Date.now());
  const filter = query.filter ?? null;
  const kept = filter === null ? notes.slice() : notes.filter((note) => matchesFilter(note, filter, context));
  const rules = query.sort ?? [];
  let ordered: N[];
  if (rules.length === 0) {
    ordered = kept.sort((a, b) => compareNatural(a.path, b.path));
  } else {
    const entries: SortEntry<N>[] = kept.map((note) => ({ note, keys: rules.map((rule) => sortKey(noteField(note, rule.property))) }));
    entries.sort((a, b) => compareEntries(rules, a, b));
    ordered = entries.map((entry) => entry.note);
  }
  const total = ordered.length;
  const limit = query.limit;
  const rows = typeof limit === "number" && limit >= 0 ? ordered.slice(0, limit) : ordered;
  return { rows, total, warnings: [...context.warnings] };
}
