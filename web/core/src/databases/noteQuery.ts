import type { DatabaseNoteRecord, FilterNode, SortRule } from "./databaseModel";
import { createFilterContext, matchesFilter, type NoteFieldReader } from "./filterEvaluation";
import { noteField } from "./noteFields";
import { compareNatural, compareTypedValues, displayText, isEmptyFilterValue, memoTypedValueOf, type TypedValue, type TypedValueMemo } from "./typedValues";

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
  /** Whether every sort key had a form, so that the order is `compareSortEntries`'s and a changed note can be placed in it alone. */
  readonly totalOrder: boolean;
}

/** Marks a sort key whose value is empty. */
const EMPTY = 0;

/** A note with its sort keys, worked out once per query rather than once per comparison. */
export interface SortEntry<N> {
  note: N;
  /** Per rule: `EMPTY` for an empty value, else the value's form (null when it has none). */
  keys: (TypedValue | null | typeof EMPTY)[];
}

function sortKey(value: unknown, memo: TypedValueMemo): TypedValue | null | typeof EMPTY {
  if (isEmptyFilterValue(value)) return EMPTY;
  return memoTypedValueOf(Array.isArray(value) ? displayText(value) : value, memo);
}

/** A note's sort keys under the rules, or null when one has no form (such a key ties with everything). */
export function sortEntryOf<N extends DatabaseNoteRecord>(note: N, rules: readonly SortRule[], field: NoteFieldReader, memo: TypedValueMemo): SortEntry<N> | null {
  const keys = rules.map((rule) => sortKey(field(note, rule.property), memo));
  return keys.includes(null) ? null : { note, keys };
}

/** The order of two notes under the rules (by path in natural order on ties). */
export function compareSortEntries<N extends DatabaseNoteRecord>(rules: readonly SortRule[], a: SortEntry<N>, b: SortEntry<N>): number {
  for (let index = 0; index < rules.length; index++) {
    const left = a.keys[index];
    const right = b.keys[index];
    // Empty values come last whatever the direction.
    if (left === EMPTY || right === EMPTY) {
      if (left === right) continue;
      return left === EMPTY ? 1 : -1;
    }
    if (left === null || right === null) continue;
    const order = compareTypedValues(left, right);
    if (order !== 0) return rules[index].direction === "desc" ? -order : order;
  }
  return compareNatural(a.note.path, b.note.path);
}

/**
 * The same order as `compareSortEntries`, found faster: each rule's distinct
 * forms are ranked once, rows are sorted by their ranks, and only rows that
 * tie on every rule are compared by path. Null when a key has no form (such
 * a key ties with everything, which ranks cannot express).
 */
function rankedOrder<N extends DatabaseNoteRecord>(rules: readonly SortRule[], entries: SortEntry<N>[]): N[] | null {
  const rankings: Map<TypedValue, number>[] = [];
  const highest: number[] = [];
  for (let index = 0; index < rules.length; index++) {
    const distinct = new Set<TypedValue>();
    for (const entry of entries) {
      const key = entry.keys[index];
      if (key === null) return null;
      if (key !== EMPTY) distinct.add(key);
    }
    const forms = [...distinct].sort(compareTypedValues);
    const ranking = new Map<TypedValue, number>();
    let rank = 0;
    forms.forEach((form, position) => {
      if (position > 0 && compareTypedValues(forms[position - 1], form) !== 0) rank++;
      ranking.set(form, rank);
    });
    rankings.push(ranking);
    highest.push(rank);
  }
  // One number per row orders it by every rule at once: each rule's rank (reversed for
  // "desc", empty values after the last rank) as one digit of a mixed-radix number.
  let scale = 1;
  const weights = new Array<number>(rules.length);
  for (let index = rules.length - 1; index >= 0; index--) {
    weights[index] = scale;
    scale *= rankings[index].size + 1;
  }
  if (!Number.isSafeInteger(scale)) return null;
  const composite = new Float64Array(entries.length);
  entries.forEach((entry, row) => {
    let value = 0;
    for (let index = 0; index < rules.length; index++) {
      const key = entry.keys[index];
      const ranking = rankings[index];
      const last = highest[index];
      let rank: number;
      if (key === EMPTY) rank = last + 1;
      else {
        const own = ranking.get(key as TypedValue) as number;
        rank = rules[index].direction === "desc" ? last - own : own;
      }
      value += rank * weights[index];
    }
    composite[row] = value;
  });
  const order = Array.from(entries.keys()).sort((a, b) => composite[a] - composite[b]);
  const ordered: N[] = [];
  for (let start = 0; start < order.length; ) {
    let end = start + 1;
    while (end < order.length && composite[order[end]] === composite[order[start]]) end++;
    if (end - start === 1) ordered.push(entries[order[start]].note);
    else {
      const run = order.slice(start, end).map((row) => entries[row].note);
      run.sort((a, b) => compareNatural(a.path, b.path));
      for (const note of run) ordered.push(note);
    }
    start = end;
  }
  return ordered;
}

/**
 * Filters notes with a filter tree, orders them rule by rule (by path in
 * natural order without rules, and on ties), and cuts them to the limit.
 */
export function runNoteQuery<N extends DatabaseNoteRecord>(
  notes: readonly N[],
  query: NoteQuery,
  options: { now?: number; field?: NoteFieldReader } = {},
): NoteQueryResult<N> {
  const field = options.field ?? noteField;
  const context = createFilterContext(options.now ?? Date.now(), field);
  const filter = query.filter ?? null;
  const kept = filter === null ? notes.slice() : notes.filter((note) => matchesFilter(note, filter, context));
  const rules = query.sort ?? [];
  let ordered: N[];
  let totalOrder = true;
  if (rules.length === 0) {
    ordered = kept.sort((a, b) => compareNatural(a.path, b.path));
  } else {
    const memo: TypedValueMemo = context.forms ?? new Map();
    const entries: SortEntry<N>[] = kept.map((note) => ({ note, keys: rules.map((rule) => sortKey(field(note, rule.property), memo)) }));
    totalOrder = entries.every((entry) => !entry.keys.includes(null));
    ordered = rankedOrder(rules, entries) ?? entries.sort((a, b) => compareSortEntries(rules, a, b)).map((entry) => entry.note);
  }
  const total = ordered.length;
  const limit = query.limit;
  const rows = typeof limit === "number" && limit >= 0 ? ordered.slice(0, limit) : ordered;
  return { rows, total, warnings: [...context.warnings], totalOrder };
}
