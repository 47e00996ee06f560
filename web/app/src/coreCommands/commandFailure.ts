import { isVaultError } from "@corvane/shared-types";

/** The short reason a command shows for a vault error: a few common codes in plain words, else the error's own message. */
export function describeVaultErrorShort(error: { code: string; message: string }): string {
  switch (error.code) {
    case "EXISTS":
      return "a file or folder with that name already exists.";
    case "NOT_FOUND":
      return "the file no longer exists.";
    case "CONFLICT":
      return "the file changed on disk in the meantime.";
    case "INVALID_PATH":
    case "OUTSIDE_VAULT":
      return "that name is not allowed.";
    case "PERMISSION":
      return "permission denied.";
    default:
      return error.message;
  }
}

/** The reason part of "<name> failed: <reason>". */
export function failureReason(error: unknown): string {
  if (isVaultError(error)) return describeVaultErrorShort(error);
  if (error instanceof Error) return error.message;
  return String(error);
}
