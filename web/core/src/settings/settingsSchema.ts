import { normalizeVaultPath } from "@corvane/shared-types";
import { parseHotkeyList, type Hotkey } from "../hotkeys/hotkey";
import { cloneSettingsValue, isPlainObject, safeKeys, setOwn, type PlainObject } from "./settingsValues";

/** Appearance settings (per user). */
export interface AppearanceSettings {
  theme: "light" | "dark" | "system";
  themeName: string;
  accent: string;
  fontSize: number;
  lineHeight: number;
  editorWidth: "readable" | "wide" | "full";
  readableLineWidth: number;
  density: "compact" | "comfortable" | "spacious";
  sidebarStyle: "flat" | "card";
  codeBlockStyle: "subtle" | "bordered" | "contrast";
  noteStyle: "sans" | "serif" | "mono";
  reducedMotion: "system" | "on" | "off";
  customCssEnabled: boolean;
  enabledCssSnippets: string[];
  [unknownKey: string]: unknown;
}

/** Editor settings (per user). */
export interface EditorSettings {
  defaultMode: "source" | "live" | "reading";
  lineNumbers: boolean;
  foldHeadings: boolean;
  spellcheck: boolean;
  tabSize: number;
  useTabs: boolean;
  autoPairBrackets: boolean;
  autoPairMarkdown: boolean;
  strictLineBreaks: boolean;
  showProperties: "visible" | "hidden" | "source";
  autosaveDelayMs: number;
  [unknownKey: string]: unknown;
}

/** Daily-note settings (per vault). */
export interface DailyNotesSettings {
  enabled: boolean;
  folder: string;
  format: string;
  templatePath: string;
  openOnStartup: boolean;
  [unknownKey: string]: unknown;
}

/** Template settings (per vault). */
export interface TemplatesSettings {
  folder: string;
  [unknownKey: string]: unknown;
}

/** Plug-in settings (per vault), stored and carried. */
export interface PluginsSettings {
  enabled: boolean;
  active: Record<string, boolean>;
  grants: Record<string, string[]>;
  [unknownKey: string]: unknown;
}

/** Every user-adjustable behaviour of the web half; unknown sections are carried along. */
export interface Settings {
  appearance: AppearanceSettings;
  editor: EditorSettings;
  dailyNotes: DailyNotesSettings;
  templates: TemplatesSettings;
  modules: Record<string, boolean>;
  hotkeys: Record<string, Hotkey[]>;
  plugins: PluginsSettings;
  graph: PlainObject;
  [unknownSection: string]: unknown;
}

/** The core modules, all on by default. */
export const CORE_MODULE_IDS = [
  "graph",
  "canvas",
  "backlinks",
  "outline",
  "daily-notes",
  "templates",
  "bookmarks",
  "properties",
  "bases",
  "file-recovery",
  "word-count",
  "random-note",
  "slides",
  "audio-recorder",
  "web-publish",
] as const;

/** The sections stored per user in the application configuration; the rest live in the vault. */
export const GLOBAL_SETTINGS_KEYS = ["appearance", "editor", "hotkeys"] as const;

/** Longest theme name and daily-note format, in characters. */
const MAX_NAME_LENGTH = 100;

type Rule = (value: unknown, fallback: unknown) => unknown;

const choice =
  (...values: string[]): Rule =>
  (value, fallback) =>
    typeof value === "string" && values.includes(value) ? value : fallback;

const boolean: Rule = (value, fallback) => (typeof value === "boolean" ? value : fallback);

const integer =
  (min: number, max: number): Rule =>
  (value, fallback) =>
    typeof value === "number" && Number.isFinite(value) ? Math.min(max, Math.max(min, Math.round(value))) : fallback;

const decimal =
  (min: number, max: number, decimals: number): Rule =>
  (value, fallback) => {
    if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
    const factor = 10 ** decimals;
    return Math.round(Math.min(max, Math.max(min, value)) * factor) / factor;
  };

const boundedText =
  (max: number): Rule =>
  (value, fallback) =>
    typeof value === "string" && value.trim() !== "" && value.length <= max ? value : fallback;

const HEX_COLOR = /^#([0-9a-f]{3}|[0-9a-f]{6})$/;

const color: Rule = (value, fallback) => {
  if (typeof value !== "string") return fallback;
  const text = value.trim().toLowerCase();
  const match = HEX_COLOR.exec(text);
  if (!match) return fallback;
  const digits = match[1];
  return digits.length === 3 ? `#${[...digits].map((digit) => digit + digit).join("")}` : text;
};

const vaultPath: Rule = (value, fallback) => {
  if (typeof value !== "string") return fallback;
  try {
    return normalizeVaultPath(value);
  } catch {
    return fallback;
  }
};

const textList: Rule = (value, fallback) => {
  if (!Array.isArray(value)) return fallback;
  const seen = new Set<string>();
  for (const item of value) if (typeof item === "string" && item !== "") seen.add(item);
  return [...seen];
};

interface Field {
  fallback: unknown;
  rule: Rule;
}

const APPEARANCE: Record<string, Field> = {
  theme: { fallback: "system", rule: choice("light", "dark", "system") },
  themeName: { fallback: "default", rule: boundedText(MAX_NAME_LENGTH) },
  accent: { fallback: "#f2a65a", rule: color },
  fontSize: { fallback: 16, rule: integer(12, 28) },
  lineHeight: { fallback: 1.65, rule: decimal(1.2, 2.2, 2) },
  editorWidth: { fallback: "readable", rule: choice("readable", "wide", "full") },
  readableLineWidth: { fallback: 720, rule: integer(400, 1600) },
  density: { fallback: "comfortable", rule: choice("compact", "comfortable", "spacious") },
  sidebarStyle: { fallback: "flat", rule: choice("flat", "card") },
  codeBlockStyle: { fallback: "subtle", rule: choice("subtle", "bordered", "contrast") },
  noteStyle: { fallback: "sans", rule: choice("sans", "serif", "mono") },
  reducedMotion: { fallback: "system", rule: choice("system", "on", "off") },
  customCssEnabled: { fallback: false, rule: boolean },
  enabledCssSnippets: { fallback: [], rule: textList },
};

const EDITOR: Record<string, Field> = {
  defaultMode: { fallback: "live", rule: choice("source", "live", "reading") },
  lineNumbers: { fallback: false, rule: boolean },
  foldHeadings: { fallback: true, rule: boolean },
  spellcheck: { fallback: true, rule: boolean },
  tabSize: { fallback: 4, rule: integer(1, 8) },
  useTabs: { fallback: false, rule: boolean },
  autoPairBrackets: { fallback: true, rule: boolean },
  autoPairMarkdown: { fallback: true, rule: boolean },
  strictLineBreaks: { fallback: false, rule: boolean },
  showProperties: { fallback: "visible", rule: choice("visible", "hidden", "source") },
  autosaveDelayMs: { fallback: 800, rule: integer(100, 10_000) },
};

const DAILY_NOTES: Record<string, Field> = {
  enabled: { fallback: true, rule: boolean },
  folder: { fallback: "Daily", rule: vaultPath },
  format: { fallback: "YYYY-MM-DD", rule: boundedText(MAX_NAME_LENGTH) },
  templatePath: { fallback: "", rule: vaultPath },
  openOnStartup: { fallback: false, rule: boolean },
};

const TEMPLATES: Record<string, Field> = {
  folder: { fallback: "Templates", rule: vaultPath },
};

function ownValue(record: PlainObject, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}

function normalizeSection(stored: unknown, fields: Record<string, Field>): PlainObject {
  const section = isPlainObject(stored) ? (cloneSettingsValue(stored) as PlainObject) : {};
  for (const [key, field] of Object.entries(fields)) {
    setOwn(section, key, field.rule(ownValue(section, key), cloneSettingsValue(field.fallback)));
  }
  return section;
}

function booleanMap(stored: unknown, start: Record<string, boolean>): Record<string, boolean> {
  const map: Record<string, boolean> = { ...start };
  if (isPlainObject(stored)) for (const key of safeKeys(stored)) if (typeof stored[key] === "boolean") setOwn(map, key, stored[key]);
  return map;
}

function normalizeModules(stored: unknown): Record<string, boolean> {
  return booleanMap(stored, Object.fromEntries(CORE_MODULE_IDS.map((id) => [id, true])));
}

function normalizeHotkeys(stored: unknown): Record<string, Hotkey[]> {
  const map: Record<string, Hotkey[]> = {};
  if (isPlainObject(stored)) for (const key of safeKeys(stored)) setOwn(map, key, parseHotkeyList(stored[key]));
  return map;
}

function normalizePlugins(stored: unknown): PluginsSettings {
  const section = isPlainObject(stored) ? (cloneSettingsValue(stored) as PlainObject) : {};
  const grants: Record<string, string[]> = {};
  const storedGrants = ownValue(section, "grants");
  if (isPlainObject(storedGrants)) {
    for (const key of safeKeys(storedGrants)) {
      const list = storedGrants[key];
      if (Array.isArray(list)) setOwn(grants, key, [...new Set(list.filter((item): item is string => typeof item === "string"))]);
    }
  }
  setOwn(section, "enabled", boolean(ownValue(section, "enabled"), false));
  setOwn(section, "active", booleanMap(ownValue(section, "active"), {}));
  setOwn(section, "grants", grants);
  return section as PluginsSettings;
}

/** Any value in, a valid `Settings` out: invalid values become defaults, unknown keys are carried. Never fails. */
export function normalizeSettings(value: unknown): Settings {
  const result = isPlainObject(value) ? (cloneSettingsValue(value) as PlainObject) : {};
  setOwn(result, "appearance", normalizeSection(ownValue(result, "appearance"), APPEARANCE));
  setOwn(result, "editor", normalizeSection(ownValue(result, "editor"), EDITOR));
  setOwn(result, "dailyNotes", normalizeSection(ownValue(result, "dailyNotes"), DAILY_NOTES));
  setOwn(result, "templates", normalizeSection(ownValue(result, "templates"), TEMPLATES));
  setOwn(result, "modules", normalizeModules(ownValue(result, "modules")));
  setOwn(result, "hotkeys", normalizeHotkeys(ownValue(result, "hotkeys")));
  setOwn(result, "plugins", normalizePlugins(ownValue(result, "plugins")));
  const graph = ownValue(result, "graph");
  setOwn(result, "graph", isPlainObject(graph) ? graph : {});
  return orderSections(result) as Settings;
}

const SECTION_ORDER = ["appearance", "editor", "dailyNotes", "templates", "modules", "hotkeys", "plugins", "graph"];

function orderSections(settings: PlainObject): PlainObject {
  const ordered: PlainObject = {};
  for (const key of SECTION_ORDER) setOwn(ordered, key, settings[key]);
  for (const key of Object.keys(settings)) if (!SECTION_ORDER.includes(key)) setOwn(ordered, key, settings[key]);
  return ordered;
}

/** The settings every page starts from. */
export const DEFAULT_SETTINGS: Settings = normalizeSettings({});
