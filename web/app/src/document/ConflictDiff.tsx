import { useMemo } from "react";
import { changedLinesLabel, conflictListing } from "./conflictListing";

/** Props of `ConflictDiff`. */
export interface ConflictDiffProps {
  /** The editor's text. */
  readonly mine: string;
  /** The text on disk. */
  readonly disk: string;
}

const SIGNS = { add: "+", del: "\u2212", same: " ", gap: " " } as const;
const NO_BREAK_SPACE = "\u00a0";

/** The difference listing inside the conflict banner: the disk version against the editor's. */
export function ConflictDiff({ mine, disk }: ConflictDiffProps) {
  const listing = useMemo(() => conflictListing(disk, mine), [disk, mine]);
  return (
    <div className="cr-diff" role="group" aria-label="Differences between the version on disk and your version">
      <div className="cr-diff-legend">
        <span className="cr-diff-del">On disk</span> <span className="cr-diff-add">Your version</span>{" "}
        <span>{changedLinesLabel(listing.changed)}</span>
      </div>
      <div className="cr-diff-body">
        {listing.rows.map((row, index) => (
          <div key={index} className={`cr-diff-line cr-diff-${row.kind}`}>
            <span className="cr-diff-sign" aria-hidden="true">
              {SIGNS[row.kind]}
            </span>
            {row.text === "" ? NO_BREAK_SPACE : row.text}
          </div>
        ))}
      </div>
    </div>
  );
}
