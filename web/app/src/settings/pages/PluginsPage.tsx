import { EmptyState } from "@corvane/ui";
import { SettingsSection } from "../SettingsSection";

/** Where community plugins will be managed; this build has none. */
export function PluginsPage() {
  return (
    <SettingsSection
      title="Community plugins"
      description="Plugins add features written by other people. They only get the permissions you grant, and nothing is downloaded or run automatically."
    >
      <EmptyState
        icon="puzzle"
        title="Plugins arrive in a later update"
        description="Plugin support is not part of this build yet, so there is nothing to turn on. Your notes and settings are not affected."
      />
    </SettingsSection>
  );
}
