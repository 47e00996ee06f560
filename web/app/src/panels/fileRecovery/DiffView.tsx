import { useState } from "react";
import { Button } from "@corvane/ui";
import { DIFF_PAGE_SIZE, diffDisplayRows, splitDisplayRows } from "./diffDisplayRows";
import type { DiffLine } from "./lineDiff";

const NO_BREAK_SPACE = "\u00a0";

function unchangedLabel(count: number): string {
  return `Show ${count} unchanged ${count === 1 ? "line" : "lines"}`;
}

function sign(line: DiffLine): string {
  return line.op === "add" ? "+" : line.op === "remove" ? "−" : "";
}

function spoken(line: DiffLine): string {
  return line.op === "add" ? "Added: " : line.op === "remove" ? "Removed: " : "";
}

function LineText({ line }: { line: DiffLine }) {
  return (
    <span className="crp-diff__line-text">
      {line.op !== "equal" ? <span className="cr-visually-hidden">{spoken(line)}</span> : null}
      {line.text === "" ? NO_BREAK_SPACE : line.text}
    </span>
  );
}

/** Props of `DiffView`. */
export interface DiffViewProps {
  lines: readonly DiffLine[];
  mode: "unified" | "split";
  /** The head of the version's column in split mode. */
  versionLabel: string;
}

/** A comparison of a saved version with the current note, in one column or side by side, paged by 400 items. */
export function DiffView({ lines, mode, versionLabel }: DiffViewProps) {
  const [expanded, setExpanded] = useState<ReadonlySet<number>>(() => new Set());
  const [pages, setPages] = useState(1);
  const items = diffDisplayRows(lines, expanded);
  const shown = items.slice(0, pages * DIFF_PAGE_SIZE);
  const remaining = items.length - shown.length;
  const expand = (start: number) => setExpanded((current) => new Set(current).add(start));

  const gap = (key: string, start: number, count: number) => (
    <div key={key} className="crp-diff__gap">
      <Button size="sm" variant="ghost" onClick={() => expand(start)}>
        {unchangedLabel(count)}
      </Button>
    </div>
  );

  return (
    <div className="crp-diff" role="region" aria-label="Differences between the saved version and the current note" data-mode={mode}>
      {mode === "split" ? (
        <>
          <div className="crp-diff__split crp-diff__split--head">
            <span>Version · {versionLabel}</span>
            <span>Current note</span>
          </div>
          {splitDisplayRows(shown).map((row) =>
            row.kind === "gap" ? (
              gap(row.key, row.start, row.count)
            ) : (
              <div key={row.key} className="crp-diff__split">
                {[row.left, row.right].map((line, side) =>
                  line === null ? (
                    <span key={side} className="crp-diff__line crp-diff__line--blank" />
                  ) : (
                    <span key={side} className="crp-diff__line" data-op={line.op}>
                      <span className="crp-diff__line-number">{side === 0 ? line.oldLine : line.newLine}</span>
                      <span className="crp-diff__line-sign">{sign(line)}</span>
                      <LineText line={line} />
                    </span>
                  ),
                )}
              </div>
            ),
          )}
        </>
      ) : (
        shown.map((item) =>
          item.kind === "gap" ? (
            gap("g" + item.start, item.start, item.count)
          ) : (
            <div key={"l" + item.index} className="crp-diff__line" data-op={item.line.op}>
              <span className="crp-diff__line-number">{item.line.oldLine ?? ""}</span>
              <span className="crp-diff__line-number">{item.line.newLine ?? ""}</span>
              <span className="crp-diff__line-sign">{sign(item.line)}</span>
              <LineText line={item.line} />
            </div>
          ),
        )
      )}
      {remaining > 0 ? (
        <div className="crp-diff__more">
          <Button size="sm" variant="secondary" onClick={() => setPages(pages + 1)}>
            Show more ({remaining} more)
          </Button>
        </div>
      ) : null}
    </div>
  );
}
