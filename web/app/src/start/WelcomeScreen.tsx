import { Logo } from "@corvane/ui";
import { VaultPicker, type VaultPickerApp } from "./VaultPicker";

/** The first screen without an open vault: the brand, the tagline and the vault picker. */
export function WelcomeScreen({ app }: { app: VaultPickerApp }) {
  return (
    <div className="sh-center sh-phase" data-phase="welcome">
      <div className="sh-welcome">
        <Logo size={44} className="sh-welcome__logo" />
        <p className="sh-welcome__tagline">Free notes that stay on your device, in plain Markdown files you own.</p>
        <VaultPicker app={app} />
      </div>
    </div>
  );
}
