import { messageOf } from "./thrownText";

/** The update error codes, in their wire order. */
export const UPDATE_ERROR_CODES = [
  "UNSUPPORTED",
  "BLOCKED",
  "OFFLINE",
  "HTTP",
  "MALFORMED",
  "TOO_LARGE",
  "HASH_MISMATCH",
  "NO_UPDATE",
  "BUSY",
  "NEEDS_PERMISSION",
  "LOCAL",
] as const;

/** One of the update error codes. */
export type UpdateErrorCode = (typeof UPDATE_ERROR_CODES)[number];

const CODE_SET: ReadonlySet<string> = new Set(UPDATE_ERROR_CODES);

/** The web side's update error: code and the user's text. */
export class UpdateError extends Error {
  override readonly name = "UpdateError";
  readonly code: UpdateErrorCode;

  constructor(code: UpdateErrorCode, message: string, options?: { cause?: unknown }) {
    super(message, options && "cause" in options ? { cause: options.cause } : undefined);
    this.code = code;
  }
}

/** Whether `value` is an `UpdateError` (with the given code, when one is given). */
export function isUpdateError(value: unknown, code?: UpdateErrorCode): value is UpdateError {
  return value instanceof UpdateError && (code === undefined || value.code === code);
}

/**
 * Turns any thrown value into an `UpdateError`: a record with an unknown code, or
 * anything that is not a record, becomes LOCAL.
 */
export function toUpdateError(value: unknown): UpdateError {
  if (value instanceof UpdateError) return value;
  if (typeof value === "object" && value !== null) {
    const record = value as { code?: unknown; message?: unknown };
    if (typeof record.code === "string") {
      const code = CODE_SET.has(record.code) ? (record.code as UpdateErrorCode) : "LOCAL";
      const message =
        typeof record.message === "string" && record.message !== "" ? record.message : record.code;
      return new UpdateError(code, message, { cause: value });
    }
  }
  return new UpdateError("LOCAL", messageOf(value), { cause: value });
}
