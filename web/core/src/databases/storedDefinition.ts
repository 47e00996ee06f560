// Writing a changed definition back over the one stored in the note. The
// reader is lenient: it drops or replaces what it cannot use (an unknown
// property type, an unreadable filter, an unknown option colour, a view that
// is not a mapping) and reports it. A save must not quietly delete those parts
// of a hand-written definition, so only what differs between the definition as
// read and the definition to save is written; everything else stays as the
// note has it, refused parts included.
import { TITLE_KEY, type DatabaseDefinition } from "./databaseModel";
import { parseDatabaseDefinition, serializeDatabaseDefinition } from "./databaseDefinition";
import { dataRecord, isMapping, ownValue } from "./ownValues";
import { valueText } from "./propertyValues";

type Stored = Record<string, unknown>;

/** The keys the writer writes for a whole definition, a property and a view; any other key is the user's and is kept. */
const DEFINITION_KEYS = new Set(["version", "source", "properties", "views", "defaultView"]);
const PROPERTY_KEYS = new Set(["type", "label", "options", "target", "format"]);
const VIEW_KEYS = new Set(["name", "kind", "filter", "sort", "columns", "groupBy", "cover", "date", "limit"]);

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    return a.every((element, index) => sameValue(element, b[index]));
  }
  if (isMapping(a) && isMapping(b)) {
    const keys = Object.keys(a);
    if (keys.length !== Object.keys(b).length) return false;
    return keys.every((key) => Object.hasOwn(b, key) && sameValue(a[key], b[key]));
  }
  return false;
}

/**
 * One entry: the stored mapping's keys in their order, each known key written
 * anew only when the change touched it, unknown keys kept; keys the change
 * adds come last. `nested` merges a known key whose value holds entries of
 * its own.
 */
function mergeFields(
  stored: Readonly<Stored>,
  before: Readonly<Stored>,
  after: Readonly<Stored>,
  known: ReadonlySet<string>,
  nested: (key: string) => unknown = (key) => after[key],
): Stored {
  const out = dataRecord();
  for (const key of Object.keys(stored)) {
    if (!known.has(key)) out[key] = stored[key];
    else if (sameValue(ownValue(before, key), ownValue(after, key))) out[key] = stored[key];
    else if (ownValue(after, key) !== undefined) out[key] = nested(key);
  }
  for (const key of Object.keys(after)) {
    if (Object.hasOwn(stored, key) || sameValue(ownValue(before, key), after[key])) continue;
    out[key] = nested(key);
  }
  return out;
}

/** A list of entries merged against the stored list: `pairs` gives, per entry to write, the stored index it came from (or -1). */
interface EntryPlan<T> {
  /** The stored entries, each marked with whether the reader accepted it. */
  readonly stored: readonly { readonly raw: T; readonly accepted: boolean }[];
  /** Per entry to write: the index into `stored` it was read from, or -1 for a new one. */
  readonly pairs: readonly number[];
}

/** The entries to write in their new order, with every refused stored entry kept near its old place. */
function mergeEntries<T, R>(plan: EntryPlan<T>, write: (index: number, storedIndex: number) => R, keep: (raw: T) => R): R[] {
  const out: R[] = [];
  let next = 0;
  const flushRefused = (upTo: number) => {
    for (; next < upTo; next++) if (!plan.stored[next].accepted) out.push(keep(plan.stored[next].raw));
  };
  plan.pairs.forEach((storedIndex, index) => {
    if (storedIndex >= 0) {
      flushRefused(storedIndex);
      next = Math.max(next, storedIndex + 1);
    } else {
      // A new entry goes after the refused entries that followed the last one written.
      while (next < plan.stored.length && !plan.stored[next].accepted) out.push(keep(plan.stored[next++].raw));
    }
    out.push(write(index, storedIndex));
  });
  flushRefused(plan.stored.length);
  return out;
}

/**
 * Pairs the entries to write with the entries read: first by name (`same`),
 * then an entry left over takes the read one at its own position (a rename).
 */
function pairByName(readNames: readonly string[], nextNames: readonly string[], same: (a: string, b: string) => boolean): number[] {
  const taken = new Set<number>();
  const pairs = nextNames.map((name) => {
    const index = readNames.findIndex((candidate, position) => !taken.has(position) && same(candidate, name));
    if (index >= 0) taken.add(index);
    return index;
  });
  return pairs.map((index, position) => {
    if (index >= 0) return index;
    if (position < readNames.length && !taken.has(position)) {
      taken.add(position);
      return position;
    }
    return -1;
  });
}

/** The stored property entries in order, as the reader walks them: [key, definition, accepted]. */
function storedProperties(raw: unknown): { key: string | null; definition: unknown; accepted: boolean }[] {
  const entries: { key: string | null; definition: unknown; accepted: boolean }[] = [];
  if (isMapping(raw)) for (const key of Object.keys(raw)) entries.push({ key, definition: raw[key], accepted: true });
  else if (Array.isArray(raw)) {
    for (const entry of raw) {
      const key = isMapping(entry) ? ownValue(entry, "key") : undefined;
      entries.push({ key: typeof key === "string" ? key : null, definition: entry, accepted: typeof key === "string" });
    }
  }
  const seen = new Set<string>();
  for (const entry of entries) {
    if (!entry.accepted || entry.key === null) continue;
    const key = entry.key.trim();
    entry.accepted = key !== "" && key.toLowerCase() !== TITLE_KEY && key !== "database" && !seen.has(key);
    if (entry.accepted) seen.add(key);
  }
  return entries;
}

/** The stored option entries in order, each marked with whether the reader kept it. */
function storedOptions(raw: unknown): { raw: unknown; accepted: boolean }[] {
  if (!Array.isArray(raw)) return [];
  const seen = new Set<string>();
  return raw.map((entry: unknown) => {
    const value = valueText(isMapping(entry) ? ownValue(entry, "value") : entry);
    const accepted = value !== null && !seen.has(value.toLowerCase());
    if (value !== null) seen.add(value.toLowerCase());
    return { raw: entry, accepted };
  });
}

/** A stored entry as a mapping to merge into: a bare text stands for its `as` key. */
function asMapping(raw: unknown, as: string): Readonly<Stored> | null {
  if (isMapping(raw)) return raw;
  if (typeof raw === "string") return { [as]: raw };
  return null;
}

function mergeOptions(stored: unknown, before: unknown, after: unknown): unknown {
  const storedList = storedOptions(stored);
  const acceptedIndex = storedList.flatMap((entry, index) => (entry.accepted ? [index] : []));
  const readOptions = Array.isArray(before) ? (before as Stored[]) : [];
  const nextOptions = Array.isArray(after) ? (after as Stored[]) : [];
  const lower = (option: Stored) => String(option.value).toLowerCase();
  const aligned = acceptedIndex.length === readOptions.length;
  const pairs = nextOptions.map((option) => {
    const read = readOptions.findIndex((candidate) => lower(candidate) === lower(option));
    return read >= 0 && aligned ? acceptedIndex[read] : -1;
  });
  const merged = mergeEntries(
    { stored: storedList, pairs },
    (index, storedIndex) => {
      const option = nextOptions[index];
      if (storedIndex < 0) return option;
      const read = readOptions[acceptedIndex.indexOf(storedIndex)];
      const raw = storedList[storedIndex].raw;
      if (sameValue(read, option)) return raw;
      const mapping = asMapping(raw, "value");
      return mapping === null ? option : mergeFields(mapping, read, option, new Set(["value", "color"]));
    },
    (raw) => raw,
  );
  return merged.length === 0 ? undefined : merged;
}

function mergeProperty(stored: unknown, before: Readonly<Stored>, after: Readonly<Stored>, listForm: boolean, key: string): unknown {
  if (sameValue(before, after)) return stored;
  const mapping = asMapping(stored, "type");
  if (mapping === null) return listForm ? { key, ...after } : after;
  const merged = mergeFields(mapping, before, after, PROPERTY_KEYS, (field) =>
    field === "options" ? mergeOptions(ownValue(mapping, "options"), before.options, after.options) : after[field],
  );
  if (listForm) merged.key = key;
  return merged;
}

function mergeProperties(stored: unknown, read: DatabaseDefinition, next: DatabaseDefinition, before: Stored, after: Stored): unknown {
  const listForm = Array.isArray(stored);
  const entries = storedProperties(stored);
  const acceptedIndex = entries.flatMap((entry, index) => (entry.accepted ? [index] : []));
  const readPairs = pairByName(
    read.properties.map((property) => property.key),
    next.properties.map((property) => property.key),
    (a, b) => a === b,
  );
  // Entries pair with what was read only when the walk above met the same properties the reader kept.
  const aligned = acceptedIndex.length === read.properties.length;
  const plan = {
    stored: entries.map((entry) => ({ raw: entry, accepted: entry.accepted })),
    pairs: readPairs.map((index) => (index < 0 || !aligned ? -1 : acceptedIndex[index])),
  };
  const written = mergeEntries(
    plan,
    (index, storedIndex) => {
      const key = next.properties[index].key;
      const afterEntry = after[key] as Stored;
      if (storedIndex < 0) return { key, value: listForm ? { key, ...afterEntry } : afterEntry };
      const readIndex = acceptedIndex.indexOf(storedIndex);
      const beforeEntry = before[read.properties[readIndex].key] as Stored;
      const storedEntry = entries[storedIndex];
      const sameKey = storedEntry.key === key;
      const value = mergeProperty(storedEntry.definition, beforeEntry, afterEntry, listForm, key);
      // A renamed property in the list form carries its new key inside its entry.
      return { key: sameKey ? (storedEntry.key ?? key) : key, value: listForm && !sameKey && isMapping(value) ? { ...value, key } : value };
    },
    (entry) => ({ key: entry.key, value: entry.definition }),
  );
  if (listForm) return written.map((entry) => entry.value);
  const out = dataRecord();
  // An accepted key wins over a refused one that happens to be spelled the same.
  for (const entry of written) if (entry.key !== null && !Object.hasOwn(out, entry.key)) out[entry.key] = entry.value;
  return out;
}

function mergeViews(stored: unknown, read: DatabaseDefinition, next: DatabaseDefinition, before: unknown[], after: unknown[]): unknown {
  const storedList = Array.isArray(stored) ? (stored as unknown[]) : [];
  const entries = storedList.map((raw) => ({ raw, accepted: isMapping(raw) }));
  const acceptedIndex = entries.flatMap((entry, index) => (entry.accepted ? [index] : []));
  // When no stored view could be read the reader made a default view; that one has no stored entry.
  const fromStore = acceptedIndex.length === read.views.length;
  const lower = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
  const readPairs = pairByName(
    read.views.map((view) => view.name),
    next.views.map((view) => view.name),
    lower,
  );
  const pairs = readPairs.map((index) => (index < 0 || !fromStore ? -1 : acceptedIndex[index]));
  return mergeEntries(
    { stored: entries, pairs },
    (index, storedIndex) => {
      if (storedIndex < 0) return after[index];
      const readIndex = acceptedIndex.indexOf(storedIndex);
      const beforeView = before[readIndex] as Stored;
      const afterView = after[index] as Stored;
      const raw = entries[storedIndex].raw as Stored;
      return sameValue(beforeView, afterView) ? raw : mergeFields(raw, beforeView, afterView, VIEW_KEYS);
    },
    (raw) => raw,
  );
}

/**
 * The mapping to store under `database` when `next` replaces the definition
 * stored as `stored`: what the change touched is written in the writer's form,
 * everything else (parts the reader refused or filled in included) stays as
 * stored. Without a stored mapping this is the writer's own form.
 */
export function mergeStoredDefinition(stored: unknown, next: DatabaseDefinition): Record<string, unknown> {
  const after = serializeDatabaseDefinition(next);
  if (!isMapping(stored)) return after;
  const read = parseDatabaseDefinition({ path: next.path, frontmatter: { database: stored } }).def;
  const before = serializeDatabaseDefinition(read);
  return mergeFields(stored, before, after, DEFINITION_KEYS, (key) => {
    if (key === "properties") return mergeProperties(ownValue(stored, "properties"), read, next, before.properties as Stored, after.properties as Stored);
    if (key === "views") return mergeViews(ownValue(stored, "views"), read, next, before.views as unknown[], after.views as unknown[]);
    return after[key];
  });
}
