import { plainText } from "./thrownText";

/** The sync error codes, in their wire order. */
export const SYNC_ERROR_CODES = [
  "NOT_CONFIGURED",
  "NOT_SIGNED_IN",
  "NOT_ENABLED",
  "SIGN_IN_EXPIRED",
  "CANCELLED",
  "OFFLINE",
  "QUOTA_FULL",
  "BUSY",
  "REMOTE",
  "LOCAL",
] as const;

/** One of the sync error codes. */
export type SyncErrorCode = (typeof SYNC_ERROR_CODES)[number];

/**
 * The web side's sync error. Its code is kept as the native side sent it, even
 * one this page does not know, so a newer native half is not misreported.
 */
export class SyncError extends Error {
  override readonly name = "SyncError";
  readonly code: SyncErrorCode | (string & {});

  constructor(code: SyncErrorCode | (string & {}), message: string, options?: { cause?: unknown }) {
    super(message, options && "cause" in options ? { cause: options.cause } : undefined);
    this.code = code;
  }
}

/** Whether `value` is a `SyncError` (with the given code, when one is given). */
export function isSyncError(value: unknown, code?: SyncErrorCode): value is SyncError {
  return value instanceof SyncError && (code === undefined || value.code === code);
}

/**
 * Turns any thrown value into a `SyncError`: a record whose `code` and `message`
 * are both strings keeps them as sent (any code, even an empty message);
 * anything else becomes LOCAL with an error's message or the value's string
 * form, so a plain-text refusal of the command layer keeps its words.
 */
export function toSyncError(value: unknown): SyncError {
  if (value instanceof SyncError) return value;
  if (typeof value === "object" && value !== null) {
    const record = value as { code?: unknown; message?: unknown };
    if (typeof record.code === "string" && typeof record.message === "string") {
      return new SyncError(record.code, record.message, { cause: value });
    }
  }
  return new SyncError("LOCAL", plainText(value), { cause: value });
}
