import { defaultIpcBridge, type IpcBridge } from "./ipcBridge";
import { detectPlatform } from "./platformInfo";
import { VaultError, toVaultError } from "./vaultError";

/** The six sections of the user's application configuration, as the native store allows them. */
export const APP_CONFIG_KEYS = ["settings", "ui", "window", "workspace", "plugins", "onboarding"] as const;

/** One section name of the application configuration. */
export type AppConfigKey = (typeof APP_CONFIG_KEYS)[number];

/** The per-user application configuration: one JSON value per section. */
export interface AppConfigStore {
  /** The section's value; undefined when unset. */
  get<T = unknown>(key: AppConfigKey): Promise<T | undefined>;
  /** Stores the section; undefined removes it. */
  set(key: AppConfigKey, value: unknown): Promise<void>;
  remove(key: AppConfigKey): Promise<void>;
}

/** The local-storage prefix of the browser build's configuration sections. */
export const BROWSER_CONFIG_PREFIX = "corvane.config.";

const KEY_SET: ReadonlySet<string> = new Set(APP_CONFIG_KEYS);

function checkKey(key: unknown): AppConfigKey {
  if (typeof key !== "string" || !KEY_SET.has(key)) {
    throw new VaultError(
      "UNSUPPORTED",
      `"${String(key)}" is not an app config key. Allowed: ${APP_CONFIG_KEYS.join(", ")}`,
    );
  }
  return key as AppConfigKey;
}

type ConfigObject = Record<string, unknown>;

function sectionOf(config: ConfigObject, key: AppConfigKey): unknown {
  return Object.prototype.hasOwnProperty.call(config, key) ? config[key] : undefined;
}

/**
 * The configuration inside the shell, over `config_read` and `config_write`.
 * Writes reach the native side in call order; each write's answer (the whole
 * merged configuration) replaces the cache.
 */
export function createShellAppConfigStore(bridge: IpcBridge = defaultIpcBridge): AppConfigStore {
  let cache: ConfigObject | null = null;
  let chain: Promise<unknown> = Promise.resolve();

  async function read(): Promise<ConfigObject> {
    if (cache) return cache;
    let answer: unknown;
    try {
      answer = await bridge.invoke("config_read", {});
    } catch (error) {
      throw toVaultError(error);
    }
    const config = typeof answer === "object" && answer !== null && !Array.isArray(answer) ? (answer as ConfigObject) : {};
    // A write that answered meanwhile holds the newer state.
    cache ??= config;
    return cache;
  }

  function write(key: AppConfigKey, value: unknown): Promise<void> {
    const step = async () => {
      let answer: unknown;
      try {
        answer = await bridge.invoke("config_write", { patch: { [key]: value === undefined ? null : value } });
      } catch (error) {
        throw toVaultError(error);
      }
      if (typeof answer === "object" && answer !== null && !Array.isArray(answer)) cache = answer as ConfigObject;
    };
    const result = chain.then(step, step);
    chain = result.catch(() => undefined);
    return result;
  }

  return {
    async get<T>(key: AppConfigKey) {
      const name = checkKey(key);
      return sectionOf(await read(), name) as T | undefined;
    },
    async set(key, value) {
      await write(checkKey(key), value);
    },
    async remove(key) {
      await write(checkKey(key), undefined);
    },
  };
}

function pageStorage(storage?: Storage | null): Storage | null {
  if (storage !== undefined) return storage;
  try {
    return typeof localStorage !== "undefined" ? localStorage : null;
  } catch {
    // A page with storage switched off throws on the mere access.
    return null;
  }
}

/** The configuration of a plain browser, one local-storage entry per section. */
export function createBrowserAppConfigStore(storage?: Storage | null): AppConfigStore {
  const store = pageStorage(storage);
  return {
    async get<T>(key: AppConfigKey) {
      const name = checkKey(key);
      if (!store) return undefined;
      try {
        const text = store.getItem(BROWSER_CONFIG_PREFIX + name);
        return text === null ? undefined : (JSON.parse(text) as T);
      } catch {
        return undefined;
      }
    },
    async set(key, value) {
      const name = checkKey(key);
      if (!store) return;
      try {
        if (value === undefined) store.removeItem(BROWSER_CONFIG_PREFIX + name);
        else store.setItem(BROWSER_CONFIG_PREFIX + name, JSON.stringify(value));
      } catch (error) {
        throw toVaultError(error);
      }
    },
    async remove(key) {
      const name = checkKey(key);
      try {
        store?.removeItem(BROWSER_CONFIG_PREFIX + name);
      } catch {
        // Nothing stored can be lost by a removal that did not happen.
      }
    },
  };
}

let chosen: AppConfigStore | null = null;

function chosenStore(): AppConfigStore {
  chosen ??= detectPlatform().inShell ? createShellAppConfigStore() : createBrowserAppConfigStore();
  return chosen;
}

/** The page's application configuration: the shell's store inside the shell, local storage elsewhere. */
export const appConfig: AppConfigStore = {
  async get<T>(key: AppConfigKey) {
    return chosenStore().get<T>(checkKey(key));
  },
  async set(key, value) {
    return chosenStore().set(checkKey(key), value);
  },
  async remove(key) {
    return chosenStore().remove(checkKey(key));
  },
};
