import { BrandMark } from "./BrandMark";
import { VaultPicker, type VaultPickerApp } from "./VaultPicker";

/** The first screen without an open vault: the brand, the tagline and the vault picker. */
export function WelcomeScreen({ app }: { app: VaultPickerApp }) {
  return (
    <div className="sh-center sh-phase" data-phase="welcome">
      <div className="sh-welcome">
        <div className="cr-logo sh-welcome__logo" aria-label="Corvane" role="img">
          <BrandMark size={44} />
          <span className="cr-logo__word" aria-hidden="true">
            Corvane
          </span>
        </div>
        <p className="sh-welcome__tagline">Free notes that stay on your device, in plain Markdown files you own.</p>
        <VaultPicker app={app} />
      </div>
    </div>
  );
}
