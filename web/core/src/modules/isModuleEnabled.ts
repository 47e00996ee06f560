import type { Settings } from "../settings/settingsSchema";
import { CORE_MODULES } from "./coreModules";

const CORE_MODULE_DEFAULTS: ReadonlyMap<string, boolean> = new Map(CORE_MODULES.map((module) => [module.id, true]));

/**
 * Whether a module is on: the value stored under its id in `settings.modules`
 * when that is a boolean, else its default (on for every core module), else off.
 */
export function isModuleEnabled(settings: Pick<Settings, "modules">, id: string): boolean {
  const modules: unknown = settings.modules;
  if (typeof modules === "object" && modules !== null && Object.prototype.hasOwnProperty.call(modules, id)) {
    const stored = (modules as Record<string, unknown>)[id];
    if (typeof stored === "boolean") return stored;
  }
  return CORE_MODULE_DEFAULTS.get(id) ?? false;
}
