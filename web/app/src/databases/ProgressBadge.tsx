import { cx } from "@corvane/ui";
import type { RowProgress } from "./subtasks";

/** "done/total" of a row's subtasks and task items; nothing when it has none. */
export function ProgressBadge({ progress }: { progress: RowProgress }) {
  if (progress.total === 0) return null;
  const text = `${progress.done} of ${progress.total} subtasks done`;
  return (
    <span className={cx("crdb-progress", progress.done === progress.total && "is-complete")} aria-label={text} title={text}>
      {progress.done}/{progress.total}
    </span>
  );
}
