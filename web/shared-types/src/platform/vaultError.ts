import { decodeErrorRecord, type ErrorRecordRule } from "./errorRecord";

/** The closed set of vault error codes, in their wire order. */
export const VAULT_ERROR_CODES = [
  "NOT_FOUND",
  "EXISTS",
  "CONFLICT",
  "INVALID_PATH",
  "OUTSIDE_VAULT",
  "NOT_A_FILE",
  "NOT_A_DIR",
  "PERMISSION",
  "UNSUPPORTED",
  "IO",
] as const;

/** One of the ten vault error codes. */
export type VaultErrorCode = (typeof VAULT_ERROR_CODES)[number];

/** The record the native vault, configuration, link and notification commands reject with. */
export interface VaultErrorRecord {
  code: string;
  message: string;
  path?: string;
}

/** Options of a `VaultError`: the thrown value it was made from. */
export interface VaultErrorOptions {
  cause?: unknown;
}

/**
 * The web side's vault error: a code from the closed set, the user's text and,
 * when the failure concerns one, the vault path.
 */
export class VaultError extends Error {
  override readonly name = "VaultError";
  readonly code: VaultErrorCode;
  readonly path?: string;

  constructor(code: VaultErrorCode, message: string, path?: string, options?: VaultErrorOptions) {
    super(message, options && "cause" in options ? { cause: options.cause } : undefined);
    this.code = code;
    if (path !== undefined) this.path = path;
  }
}

const CODE_SET: ReadonlySet<string> = new Set(VAULT_ERROR_CODES);

/** Vault records keep their code; one this page does not know becomes IO. */
const VAULT_RECORD_RULE: ErrorRecordRule<VaultErrorCode> = { codes: CODE_SET, unknownCode: { replaceWith: "IO" } };

/** Whether `value` is one of the ten vault error codes. */
export function isVaultErrorCode(value: unknown): value is VaultErrorCode {
  return typeof value === "string" && CODE_SET.has(value);
}

/** Whether `value` is a `VaultError` (with the given code, when one is given). */
export function isVaultError(value: unknown, code?: VaultErrorCode): value is VaultError {
  return value instanceof VaultError && (code === undefined || value.code === code);
}

/** The text every full browser store reports, whatever the browser said. */
export const STORAGE_FULL_MESSAGE =
  "Browser storage is full. Free up space or export your vault, then try again.";

/** Browser storage and file-access exceptions, by their DOMException name. */
const NAMED_EXCEPTIONS: ReadonlyMap<string, { code: VaultErrorCode; fallback: string; fixed?: boolean }> = new Map([
  ["QuotaExceededError", { code: "IO" as const, fallback: STORAGE_FULL_MESSAGE, fixed: true }],
  ["NotFoundError", { code: "NOT_FOUND" as const, fallback: "Not found" }],
  ["NotAllowedError", { code: "PERMISSION" as const, fallback: "Permission denied" }],
  ["SecurityError", { code: "PERMISSION" as const, fallback: "Permission denied" }],
  ["TypeMismatchError", { code: "NOT_A_FILE" as const, fallback: "The entry is not of the expected type" }],
  ["NoModificationAllowedError", { code: "IO" as const, fallback: "The entry cannot be modified" }],
  ["InvalidModificationError", { code: "IO" as const, fallback: "The entry cannot be modified" }],
]);

function textForm(value: object): string {
  try {
    return String(value);
  } catch {
    return "Unknown error";
  }
}

/**
 * Turns any thrown value into a `VaultError`: native records keep their code
 * (an unknown one becomes IO), texts become IO, browser exceptions map by name.
 * `path` is the request's path, used when the value names none.
 */
export function toVaultError(value: unknown, path?: string): VaultError {
  if (value instanceof VaultError) return value;
  const record = decodeErrorRecord(value, VAULT_RECORD_RULE);
  if (record) return new VaultError(record.code as VaultErrorCode, record.message, record.path ?? path, { cause: value });
  if (typeof value === "string") return new VaultError("IO", value, path);
  if (typeof value === "object" && value !== null && typeof (value as { name?: unknown }).name === "string") {
    const name = (value as { name: string }).name;
    const ownMessage = (value as { message?: unknown }).message;
    const message = typeof ownMessage === "string" ? ownMessage : "";
    const mapped = NAMED_EXCEPTIONS.get(name);
    if (mapped) {
      const text = mapped.fixed || message === "" ? mapped.fallback : message;
      return new VaultError(mapped.code, text, path, { cause: value });
    }
    return new VaultError("IO", message !== "" ? message : textForm(value), path, { cause: value });
  }
  return new VaultError("IO", "Unknown error", path, { cause: value });
}
