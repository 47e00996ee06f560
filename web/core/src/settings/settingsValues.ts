// Plain-data helpers of the settings: copies, merges and comparisons that treat
// keys read from files as data.

/** Keys never carried from stored or patched settings: they would reach an object's prototype. */
export const DROPPED_KEYS: ReadonlySet<string> = new Set(["__proto__", "constructor", "prototype"]);

/** Paths of maps whose entries a patch can delete by giving undefined. */
export const REPLACE_MAP_PATHS: ReadonlySet<string> = new Set(["modules", "hotkeys", "plugins.active", "plugins.grants", "graph"]);

/** A plain JSON-like object (not a list, not null, not a class instance). */
export type PlainObject = Record<string, unknown>;

/** Whether a value is a plain object. */
export function isPlainObject(value: unknown): value is PlainObject {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
}

/** Own keys of a plain object, without the dropped ones. */
export function safeKeys(value: PlainObject): string[] {
  return Object.keys(value).filter((key) => !DROPPED_KEYS.has(key));
}

/** Sets a key as an own data property, whatever its name. */
export function setOwn(target: PlainObject, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

/** A deep copy of a settings value: lists and plain objects copied, dropped keys left out. */
export function cloneSettingsValue<T>(value: T): T {
  if (Array.isArray(value)) return value.map((item: unknown) => cloneSettingsValue(item)) as T;
  if (isPlainObject(value)) {
    const copy: PlainObject = {};
    for (const key of safeKeys(value)) setOwn(copy, key, cloneSettingsValue(value[key]));
    return copy as T;
  }
  return value;
}

/** Identical values, equal lists, or plain objects with the same keys and equal values. */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (Array.isArray(a) && Array.isArray(b)) {
    return a.length === b.length && a.every((item, index) => deepEqual(item, b[index]));
  }
  if (isPlainObject(a) && isPlainObject(b)) {
    const keys = Object.keys(a);
    if (keys.length !== Object.keys(b).length) return false;
    return keys.every((key) => Object.prototype.hasOwnProperty.call(b, key) && deepEqual(a[key], b[key]));
  }
  return false;
}

/**
 * Merges a patch onto a value: objects key by key, everything else replaced by
 * a copy. An undefined entry deletes the key only inside the replace-map
 * sections; elsewhere it leaves the value as it was.
 */
export function mergeSettingsPatch(base: unknown, patch: unknown, path: string): unknown {
  if (!isPlainObject(patch)) return patch === undefined ? base : cloneSettingsValue(patch);
  const result: PlainObject = {};
  if (isPlainObject(base)) for (const key of safeKeys(base)) setOwn(result, key, base[key]);
  for (const key of safeKeys(patch)) {
    const value = patch[key];
    if (value === undefined) {
      if (REPLACE_MAP_PATHS.has(path)) delete result[key];
      continue;
    }
    const childPath = path === "" ? key : `${path}.${key}`;
    const old = Object.prototype.hasOwnProperty.call(result, key) ? result[key] : undefined;
    setOwn(result, key, mergeSettingsPatch(old, value, childPath));
  }
  return result;
}

/** `next`, reusing `old` and its parts wherever they are deep-equal, so unchanged parts keep their identity. */
export function shareStructure<T>(old: unknown, next: T): T {
  if (deepEqual(old, next)) return old as T;
  if (isPlainObject(old) && isPlainObject(next)) {
    const result: PlainObject = {};
    for (const key of Object.keys(next)) {
      const previous = Object.prototype.hasOwnProperty.call(old, key) ? old[key] : undefined;
      setOwn(result, key, shareStructure(previous, next[key]));
    }
    return result as T;
  }
  return next;
}
