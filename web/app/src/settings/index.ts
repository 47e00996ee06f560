// The settings dialog: its pages, the row components pages are built from,
// and the page table that other features add their page to.
export { SettingsModal } from "./SettingsModal";
export { SettingsSection, type SettingsSectionProps } from "./SettingsSection";
export { SettingRow, type SettingRowIds, type SettingRowProps } from "./SettingRow";
export { ColorField, type ColorFieldProps } from "./ColorField";
export { FolderField, type FolderFieldProps } from "./FolderField";
export { ACCENT_PRESETS, type ColorSwatch } from "./accentPresets";
export { errorText } from "./errorText";
export { useSettingsSection, useVaultConfig, useVaultRevision, type SectionPatch } from "./settingsHooks";
export {
  SETTINGS_SECTIONS,
  eagerPage,
  lazyPage,
  registerSettingsPage,
  type SettingsPage,
  type SettingsSectionId,
  type SettingsSectionInfo,
} from "./settingsPages";
