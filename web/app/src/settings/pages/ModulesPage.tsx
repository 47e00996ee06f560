import { CORE_MODULES, isModuleEnabled } from "@corvane/core";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useSettingsSection } from "../settingsHooks";
import { RowToggle } from "./controls";

/** The optional features of the vault, each with its switch. */
export function ModulesPage() {
  const [modules, setModules] = useSettingsSection("modules");
  return (
    <SettingsSection
      title="Core modules"
      description="Switch optional features on or off. Turning one off hides its commands, panels and ribbon buttons; your notes are never touched. Editing, saving and vault integrity are always on."
    >
      {CORE_MODULES.map((module) => (
        <SettingRow key={module.id} label={module.name} description={module.description}>
          {(ids) => <RowToggle ids={ids} checked={isModuleEnabled({ modules }, module.id)} onChange={(on) => setModules({ [module.id]: on })} />}
        </SettingRow>
      ))}
    </SettingsSection>
  );
}
