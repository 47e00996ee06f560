// The one reader of the error records the native half rejects with
// ({code, message, path?}), shared by the vault, sync and update error families.
// Each family says what becomes of a code it does not know.

/** What a family does with a record whose code is not one of its own. */
export type UnknownCodeRule<Code extends string> =
  /** Keeps the code as sent, so a newer native half is not misreported. */
  | { keep: true }
  /** Replaces it with the family's catch-all code. */
  | { replaceWith: Code };

/** How one error family reads records. */
export interface ErrorRecordRule<Code extends string> {
  codes: ReadonlySet<string>;
  unknownCode: UnknownCodeRule<Code>;
  /** A record without a string message is not a record of this family. */
  messageRequired?: boolean;
}

/** A record as read: the code after the family's rule, a non-empty message and the path it names. */
export interface DecodedErrorRecord<Code extends string> {
  code: Code | (string & {});
  message: string;
  path?: string;
}

/**
 * Reads `value` as an error record under `rule`, or null when it is none: a
 * non-null object with a string `code` (and a string `message` where the rule
 * requires one). An empty or missing message becomes the code.
 */
export function decodeErrorRecord<Code extends string>(
  value: unknown,
  rule: ErrorRecordRule<Code>,
): DecodedErrorRecord<Code> | null {
  if (typeof value !== "object" || value === null) return null;
  const record = value as { code?: unknown; message?: unknown; path?: unknown };
  if (typeof record.code !== "string") return null;
  if (rule.messageRequired && typeof record.message !== "string") return null;
  const known = rule.codes.has(record.code);
  const code = known || "keep" in rule.unknownCode ? record.code : rule.unknownCode.replaceWith;
  const message = typeof record.message === "string" && record.message !== "" ? record.message : record.code;
  const decoded: DecodedErrorRecord<Code> = { code, message };
  if (typeof record.path === "string") decoded.path = record.path;
  return decoded;
}
