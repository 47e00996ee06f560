import { plainText } from "./thrownText";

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

const UPDATE_CODES: ReadonlySet<string> = new Set(UPDATE_ERROR_CODES);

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
 * Turns any thrown value into an `UpdateError`. The code is the value's `code`
 * when that names one of the update codes, else LOCAL; the message is its
 * string `message` (kept even when empty), else the value's string form. So
 * `{code: "BUSY"}` stays BUSY with the message "[object Object]".
 */
export function toUpdateError(value: unknown): UpdateError {
  if (value instanceof UpdateError) return value;
  const record = (typeof value === "object" && value !== null ? value : {}) as { code?: unknown; message?: unknown };
  const code = typeof record.code === "string" && UPDATE_CODES.has(record.code) ? (record.code as UpdateErrorCode) : "LOCAL";
  const message = typeof record.message === "string" ? record.message : plainText(value);
  return new UpdateError(code, message, { cause: value });
}
