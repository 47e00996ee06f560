// Keys read from notes are data: every lookup here is of an own property, so
// "__proto__", "constructor" and "toString" are ordinary names with no value
// unless a note gives them one.

/** A mapping read from YAML: an object that is neither null, a list nor a date. */
export function isMapping(value: unknown): value is Readonly<Record<string, unknown>> {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);
}

/** The own value of `key` in `record`, or undefined. */
export function ownValue(record: Readonly<Record<string, unknown>>, key: string): unknown {
  // A record without a prototype (as the frontmatter parser makes them) has only own keys.
  if (Object.getPrototypeOf(record) === null) return record[key];
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

/** A fresh object without a prototype, for records whose keys come from notes. */
export function dataRecord<T = unknown>(): Record<string, T> {
  return Object.create(null) as Record<string, T>;
}
