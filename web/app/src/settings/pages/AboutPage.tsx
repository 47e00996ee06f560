import { useSession } from "../../session/SessionProvider";
import { APP_VERSION, LICENCES } from "../buildInfo";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";

/** The system the page runs on: the real one in the desktop shell, which the platform kind only stands for. */
function platformText(kind: string, inShell: boolean, isMobile: boolean): string {
  if (!inShell) return `${kind} (browser)`;
  const system = !isMobile && typeof navigator !== "undefined" && /Linux/i.test(navigator.userAgent) && !/Android/i.test(navigator.userAgent) ? "linux" : kind;
  return `${system} (desktop app)`;
}

/** The version, platform and storage, the privacy statement and the open-source licences. */
export function AboutSection() {
  const { platform, vault } = useSession();
  const { info } = platform;
  return (
    <>
      <SettingsSection title="Corvane">
        <SettingRow label="Version">
          <span className="st-value">{APP_VERSION}</span>
        </SettingRow>
        <SettingRow label="Platform">
          <span className="st-value">{platformText(info.kind, info.inShell, info.isMobile)}</span>
        </SettingRow>
        <SettingRow label="Storage" description="Your notes are plain files you own. Nothing is uploaded anywhere.">
          <span className="st-value">{platform.vaultsAreBrowserLocal ? "This browser" : vault.fs.id}</span>
        </SettingRow>
      </SettingsSection>
      <SettingsSection title="Privacy">
        <SettingRow
          label="No telemetry"
          description="Corvane has no accounts, no ads, no analytics and no tracking. It makes no network requests on its own, and it never loads code, fonts or styles from the internet."
        />
      </SettingsSection>
      <SettingsSection title="Open-source licences" description="Corvane is built on these open-source projects. Each keeps its own licence.">
        <details className="st-licences">
          <summary>{`Show ${LICENCES.length} components`}</summary>
          <ul aria-label="Open-source components">
            {LICENCES.map((component) => (
              <li key={component.name}>
                <span>{component.name}</span>
                <span className="st-licences__licence">{component.licence}</span>
              </li>
            ))}
          </ul>
        </details>
      </SettingsSection>
    </>
  );
}
