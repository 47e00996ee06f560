// Records leave the engine read-only. Their types say so everywhere; in
// development and test builds they are also frozen, so that a caller that sorts,
// splices or edits a handed-out record or list fails at once instead of quietly
// changing the index. Production builds skip the freezing (it would cost every
// open a walk over every record) and rely on the types.

/** Whether handed-out records are frozen: development and test builds. */
export const FREEZE_HANDED_OUT: boolean = (import.meta as { env?: { DEV?: boolean } }).env?.DEV === true;

function deepFreeze(value: unknown): void {
  if (typeof value !== "object" || value === null || Object.isFrozen(value)) return;
  Object.freeze(value);
  if (Array.isArray(value)) {
    for (const item of value) deepFreeze(item);
    return;
  }
  for (const key of Object.keys(value)) deepFreeze((value as Record<string, unknown>)[key]);
}

/**
 * `value` made read-only for callers: frozen through and through in development
 * and test builds, unchanged otherwise. Answers `value`.
 */
export function handOut<T>(value: T): T {
  if (FREEZE_HANDED_OUT) deepFreeze(value);
  return value;
}
