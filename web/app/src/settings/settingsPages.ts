import type { IconName } from "@corvane/ui";
import { lazy, type ComponentType } from "react";
import { AppearancePage } from "./pages/AppearancePage";
import { DailyNotesPage } from "./pages/DailyNotesPage";
import { EditorPage } from "./pages/EditorPage";
import { FilesPage } from "./pages/FilesPage";
import { GeneralPage } from "./pages/GeneralPage";
import { HotkeysPage } from "./pages/HotkeysPage";
import { ModulesPage } from "./pages/ModulesPage";
import { PluginsPage } from "./pages/PluginsPage";
import { RemindersPage } from "./pages/RemindersPage";
import { TemplatesPage } from "./pages/TemplatesPage";
import { syncPageAvailable } from "../sync";

/** The pages of the settings dialog. */
export type SettingsSectionId =
  | "general"
  | "editor"
  | "files"
  | "appearance"
  | "hotkeys"
  | "modules"
  | "daily-notes"
  | "templates"
  | "reminders"
  | "plugins"
  | "sync"
  | "updates"
  | "backup"
  | "import-export"
  | "about";

/** One entry of the settings dialog's list. */
export interface SettingsSectionInfo {
  readonly id: SettingsSectionId;
  readonly label: string;
  readonly icon: IconName;
}

/** The settings pages in the order the dialog lists them. */
export const SETTINGS_SECTIONS: readonly SettingsSectionInfo[] = Object.freeze([
  { id: "general", label: "General", icon: "settings" },
  { id: "editor", label: "Editor", icon: "edit" },
  { id: "files", label: "Files and links", icon: "link" },
  { id: "appearance", label: "Appearance", icon: "palette" },
  { id: "hotkeys", label: "Hotkeys", icon: "keyboard" },
  { id: "modules", label: "Core modules", icon: "sparkle" },
  { id: "daily-notes", label: "Daily notes", icon: "calendar" },
  { id: "templates", label: "Templates", icon: "template" },
  { id: "reminders", label: "Reminders", icon: "bell" },
  { id: "plugins", label: "Community plugins", icon: "puzzle" },
  { id: "sync", label: "Sync", icon: "refresh" },
  { id: "updates", label: "Updates", icon: "download" },
  { id: "backup", label: "Backup and restore", icon: "archive" },
  { id: "import-export", label: "Import and export", icon: "upload" },
  { id: "about", label: "About", icon: "info" },
]);

/** What renders one settings page: a component taking no properties. */
export interface SettingsPage {
  readonly component: ComponentType;
  /**
   * Asked once per page life whether the page is listed at all (the sync page
   * only once sync is configured); without it the page is always listed.
   */
  readonly available?: () => Promise<boolean>;
}

/** A page whose code arrives on demand, in a bundle of its own. */
export function lazyPage(load: () => Promise<ComponentType>, available?: () => Promise<boolean>): SettingsPage {
  return { component: lazy(async () => ({ default: await load() })), available };
}

/** A page that is part of the dialog's own bundle. */
export function eagerPage(component: ComponentType, available?: () => Promise<boolean>): SettingsPage {
  return { component, available };
}

/**
 * The page table: an id without a page here is not listed. Another feature
 * adds its page with one line, either here or by `registerSettingsPage`.
 */
const pages = new Map<SettingsSectionId, SettingsPage>([
  ["general", eagerPage(GeneralPage)],
  ["editor", eagerPage(EditorPage)],
  ["files", eagerPage(FilesPage)],
  ["appearance", eagerPage(AppearancePage)],
  ["hotkeys", eagerPage(HotkeysPage)],
  ["modules", eagerPage(ModulesPage)],
  ["daily-notes", eagerPage(DailyNotesPage)],
  ["templates", eagerPage(TemplatesPage)],
  ["reminders", eagerPage(RemindersPage)],
  ["plugins", eagerPage(PluginsPage)],
  ["backup", lazyPage(() => import("./pages/BackupPage").then((page) => page.BackupSection))],
  ["import-export", lazyPage(() => import("./pages/ImportExportPage").then((page) => page.ImportExportSection))],
  ["about", lazyPage(() => import("./pages/AboutPage").then((page) => page.AboutSection))],
  ["sync", lazyPage(() => import("../sync/SyncSection").then((page) => page.SyncSection), syncPageAvailable)],
  ["updates", lazyPage(() => import("../updates/UpdatesSection").then((page) => page.UpdatesSection))],
]);

const listeners = new Set<() => void>();
let tableVersion = 0;

/**
 * Puts a page into the settings dialog under one of the listed ids, replacing
 * what stood there; answers a function that takes it out again (bringing
 * back what stood there before). For example
 * `registerSettingsPage("updates", lazyPage(() => import("./UpdatesSection").then((m) => m.UpdatesSection)))`.
 */
export function registerSettingsPage(id: SettingsSectionId, page: SettingsPage): () => void {
  const previous = pages.get(id);
  pages.set(id, page);
  changed();
  return () => {
    if (pages.get(id) !== page) return;
    if (previous) pages.set(id, previous);
    else pages.delete(id);
    changed();
  };
}

function changed(): void {
  tableVersion += 1;
  for (const listener of [...listeners]) listener();
}

/** The page registered under an id, if any. */
export function settingsPageFor(id: string): SettingsPage | undefined {
  return pages.get(id as SettingsSectionId);
}

/** Calls `listener` whenever the page table changes. */
export function subscribeSettingsPages(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** A number that grows with every change of the page table. */
export function settingsPagesVersion(): number {
  return tableVersion;
}
