import { decodeErrorRecord, type ErrorRecordRule } from "./errorRecord";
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

/** Update records keep their code; one this page does not know becomes LOCAL. */
const UPDATE_RECORD_RULE: ErrorRecordRule<UpdateErrorCode> = {
  codes: new Set(UPDATE_ERROR_CODES),
  unknownCode: { replaceWith: "LOCAL" },
};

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
  const record = decodeErrorRecord(value, UPDATE_RECORD_RULE);
  if (record) return new UpdateError(record.code as UpdateErrorCode, record.message, { cause: value });
  return new UpdateError("LOCAL", messageOf(value), { cause: value });
}
