import type { VaultRef } from "@corvane/core";
import { LoadingMark } from "@corvane/ui";

const numbers = new Intl.NumberFormat("en");

/** The screen while a vault opens: its name and the indexing progress. */
export function OpeningScreen({ vault, progress }: { vault: VaultRef | null; progress: { done: number; total: number } }) {
  const heading = vault ? `Opening ${vault.name}` : "Opening vault";
  const { done, total } = progress;
  const percent = total > 0 ? Math.min(100, Math.round((done / total) * 100)) : 0;
  return (
    <div className="sh-center sh-phase" data-phase="opening">
      <LoadingMark size={64} aria-label={heading} />
      <h1 className="sh-phase__title">{heading}</h1>
      {total > 0 ? (
        <>
          <div className="sh-progress" role="progressbar" aria-label="Indexing notes" aria-valuemin={0} aria-valuemax={total} aria-valuenow={done}>
            <div className="sh-progress__bar" style={{ width: `${percent}%` }} />
          </div>
          <p className="sh-phase__detail">
            Indexing {numbers.format(done)} of {numbers.format(total)} files
          </p>
        </>
      ) : (
        <p className="sh-phase__detail">Reading your files...</p>
      )}
    </div>
  );
}
