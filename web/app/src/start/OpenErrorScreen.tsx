import { Button, Icon } from "@corvane/ui";
import type { OpenError } from "../boot/appStore";

/** The screen after a failed open: why, and the ways on. */
export function OpenErrorScreen({ error, onRetry, onChooseAnother }: { error: OpenError | null; onRetry: (id: string) => void; onChooseAnother: () => void }) {
  const ref = error?.ref ?? null;
  return (
    <div className="sh-center sh-phase" data-phase="error" role="alert">
      <span className="sh-phase__icon">
        <Icon name="warning" size={22} />
      </span>
      <h1 className="sh-phase__title">{ref ? `Could not open "${ref.name}"` : "Could not open the vault"}</h1>
      <p className="sh-phase__detail">{error?.message || "Something went wrong while opening the vault. Your files were not changed."}</p>
      <div className="sh-phase__actions">
        {ref && (
          <Button variant="primary" icon="refresh" onClick={() => onRetry(ref.id)}>
            Try again
          </Button>
        )}
        <Button variant="secondary" onClick={onChooseAnother}>
          Choose another vault
        </Button>
      </div>
    </div>
  );
}
