/** Where recent searches are kept, followed by the vault's name. */
export const RECENT_SEARCHES_PREFIX = "corvane:panels:recent-searches:";
/** How many recent searches are kept. */
export const MAX_RECENT_SEARCHES = 12;

/** The part of the page's storage recent searches use. */
export type RecentSearchStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

/** The page's local storage, or null where reaching it fails. */
export function pageStorage(): RecentSearchStorage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

/** The vault's recent searches, newest first; anything but a list of texts reads as empty. */
export function readRecentSearches(storage: RecentSearchStorage | null, vaultName: string): string[] {
  try {
    const raw = storage?.getItem(RECENT_SEARCHES_PREFIX + vaultName);
    if (!raw) return [];
    const value: unknown = JSON.parse(raw);
    if (!Array.isArray(value) || !value.every((item) => typeof item === "string")) return [];
    return (value as string[]).slice(0, MAX_RECENT_SEARCHES);
  } catch {
    return [];
  }
}

function store(storage: RecentSearchStorage | null, vaultName: string, list: readonly string[]): void {
  try {
    storage?.setItem(RECENT_SEARCHES_PREFIX + vaultName, JSON.stringify(list));
  } catch {
    // A full or refused storage only loses the recent list.
  }
}

/** Puts a query first in the recent list (a repeat moves up, the list keeps 12); answers the new list. */
export function rememberSearch(storage: RecentSearchStorage | null, vaultName: string, query: string): string[] {
  const current = readRecentSearches(storage, vaultName);
  const trimmed = query.trim();
  if (trimmed === "") return current;
  const next = [trimmed, ...current.filter((entry) => entry !== trimmed)].slice(0, MAX_RECENT_SEARCHES);
  store(storage, vaultName, next);
  return next;
}

/** Empties the vault's recent list. */
export function clearRecentSearches(storage: RecentSearchStorage | null, vaultName: string): void {
  try {
    storage?.removeItem(RECENT_SEARCHES_PREFIX + vaultName);
  } catch {
    // Nothing to lose.
  }
}
