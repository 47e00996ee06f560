import { WorkSlicer } from "../concurrency";

/** Reads for archives run this many at a time. */
export const ARCHIVE_READ_CONCURRENCY = 16;

/**
 * A slicer for work over an archive's files: large archives yield to the page
 * between files instead of freezing it for seconds.
 */
export function archiveSlicer(): WorkSlicer {
  return new WorkSlicer(() => performance.now());
}
