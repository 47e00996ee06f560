import { VaultError } from "@corvane/shared-types";

/** The prefix of every archive refusal, so callers and users recognise them. */
export const ARCHIVE_REJECTED_PREFIX = "Archive rejected: ";

/** The error every refused archive raises: UNSUPPORTED with the reason after the prefix. */
export function archiveRejected(reason: string): VaultError {
  return new VaultError("UNSUPPORTED", ARCHIVE_REJECTED_PREFIX + reason);
}

/** The reason text that names one entry by its raw name. */
export function entryReason(rawName: string, ending: string): string {
  return `entry "${rawName}" ${ending}`;
}
