import type { OpenError } from "../boot/appStore";

/** The screen after a failed open: why, and the ways on. */
export function OpenErrorScreen({ error, onRetry, onChooseAnother }: { error: OpenError | null; onRetry: (id: string) => void; onChooseAnother: () => void }) {
  const ref = error?.ref ?? null;
  return (
    <div className="sh-center sh-phase" data-phase="error" role="alert">
      <span className="sh-phase__icon" aria-hidden="true">
        !
      </span>
      <h1 className="sh-phase__title">{ref ? `Could not open "${ref.name}"` : "Could not open the vault"}</h1>
      <p className="sh-phase__detail">{error?.message || "Something went wrong while opening the vault. Your files were not changed."}</p>
      <div className="sh-phase__actions">
        {ref && (
          <button type="button" className="cr-btn cr-btn--primary cr-btn--md" onClick={() => onRetry(ref.id)}>
            <span className="cr-btn__label">Try again</span>
          </button>
        )}
        <button type="button" className="cr-btn cr-btn--secondary cr-btn--md" onClick={onChooseAnother}>
          <span className="cr-btn__label">Choose another vault</span>
        </button>
      </div>
    </div>
  );
}
