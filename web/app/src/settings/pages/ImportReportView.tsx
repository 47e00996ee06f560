import type { ImportReport } from "@corvane/vault-engine";

/** How many warnings and errors a report lists; the rest are only counted. */
export const REPORT_LIST_LIMIT = 12;

/** What an import did: counts, skips, renames, and the first warnings and errors. */
export function ImportReportView({ report }: { report: ImportReport }) {
  const lines: string[] = [`${report.copied} files copied`];
  if (report.skippedExisting > 0) lines.push(`${report.skippedExisting} skipped because they already exist`);
  if (report.skippedIgnored > 0) lines.push(`${report.skippedIgnored} skipped (settings and system folders)`);
  if (report.renamed.length > 0) lines.push(`${report.renamed.length} renamed to avoid clashes`);
  if (report.unresolvedLinks > 0) lines.push(`${report.unresolvedLinks} links do not point to a note yet`);
  return (
    <div className="st-report" role="status" aria-label="Import report">
      <p className="st-report__lead">
        {`Imported ${report.notes} notes, ${report.attachments} attachments and ${report.canvases} canvases into "${report.destination || "the vault root"}".`}
      </p>
      <ul>
        {lines.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      {report.warnings.length > 0 ? (
        <>
          <h4>Warnings</h4>
          <ul aria-label="Warnings">
            {report.warnings.slice(0, REPORT_LIST_LIMIT).map((warning, index) => (
              <li key={index}>{warning}</li>
            ))}
          </ul>
        </>
      ) : null}
      {report.errors.length > 0 ? (
        <>
          <h4>{`Errors (${report.errors.length})`}</h4>
          <ul aria-label="Errors">
            {report.errors.slice(0, REPORT_LIST_LIMIT).map((error, index) => (
              <li key={index}>{`${error.path}: ${error.message}`}</li>
            ))}
          </ul>
        </>
      ) : null}
    </div>
  );
}
