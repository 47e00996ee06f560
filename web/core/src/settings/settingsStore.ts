import { DEFAULT_SETTINGS, GLOBAL_SETTINGS_KEYS, normalizeSettings, type Settings } from "./settingsSchema";
import { cloneSettingsValue, isPlainObject, mergeSettingsPatch, safeKeys, setOwn, shareStructure, type PlainObject } from "./settingsValues";

/** A listener of the settings store, given the new settings. */
export type SettingsListener = (settings: Settings) => void;

/** A change to the settings: any part of the settings object, merged section by section. */
export type SettingsPatch = { [section: string]: unknown };

/** The observable settings of a page or a session. */
export interface SettingsStore {
  /** The current settings: the same object until something changes. */
  get(): Settings;
  /** Merges a patch; a patch that changes nothing calls no listener. */
  update(patch: SettingsPatch): void;
  subscribe(listener: SettingsListener): () => void;
}

/** How a settings store starts. */
export interface SettingsStoreOptions {
  initial?: unknown;
  /** Called first on every change, before the subscribers (the session's saver). */
  onChange?: SettingsListener;
}

/**
 * Creates a settings store. Listeners run synchronously inside `update`; when
 * one of them updates the settings again, the round that called it stops, since
 * the nested round has already given every listener the newer settings.
 */
export function createSettingsStore({ initial, onChange }: SettingsStoreOptions = {}): SettingsStore {
  let current = normalizeSettings(mergeSettingsPatch(cloneSettingsValue(DEFAULT_SETTINGS), normalizeSettings(initial ?? {}), ""));
  let version = 0;
  const subscribers = new Set<SettingsListener>();

  function notify(settings: Settings, round: number): void {
    const listeners: SettingsListener[] = onChange ? [onChange, ...subscribers] : [...subscribers];
    for (const listener of listeners) {
      if (version !== round) return;
      if (listener !== onChange && !subscribers.has(listener)) continue;
      try {
        listener(settings);
      } catch (error) {
        console.error("[corvane] settings listener threw", error);
      }
    }
  }

  return {
    get: () => current,
    update(patch) {
      const next = shareStructure(current, normalizeSettings(mergeSettingsPatch(current, patch, "")));
      if (next === current) return;
      current = next;
      version += 1;
      notify(next, version);
    },
    subscribe(listener) {
      subscribers.add(listener);
      return () => {
        subscribers.delete(listener);
      };
    },
  };
}

const GLOBAL_KEYS: ReadonlySet<string> = new Set(GLOBAL_SETTINGS_KEYS);

/** Splits settings into the per-user part (appearance, editor, hotkeys) and the per-vault part (everything else). */
export function splitSettings(settings: PlainObject): { global: PlainObject; vault: PlainObject } {
  const global: PlainObject = {};
  const vault: PlainObject = {};
  for (const key of safeKeys(settings)) setOwn(GLOBAL_KEYS.has(key) ? global : vault, key, settings[key]);
  return { global, vault };
}

/** Joins the per-user and per-vault parts, each taking only its own sections, into valid settings. */
export function mergeSettings(globalPart: unknown, vaultPart: unknown): Settings {
  const joined: PlainObject = {};
  if (isPlainObject(vaultPart)) for (const key of safeKeys(vaultPart)) if (!GLOBAL_KEYS.has(key)) setOwn(joined, key, vaultPart[key]);
  if (isPlainObject(globalPart)) {
    for (const key of GLOBAL_SETTINGS_KEYS) {
      if (Object.prototype.hasOwnProperty.call(globalPart, key)) setOwn(joined, key, globalPart[key]);
    }
  }
  return createSettingsStore({ initial: joined }).get();
}

/** Where the per-user settings are read from. */
export interface GlobalSettingsSource {
  readConfig(key: "settings"): Promise<unknown>;
}

/** The per-user settings object of the application configuration, or an empty object. */
export async function readGlobalSettings(platform: GlobalSettingsSource): Promise<PlainObject> {
  const value = await platform.readConfig("settings");
  return isPlainObject(value) ? value : {};
}
