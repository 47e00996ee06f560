/** The explorer's sort orders, by id. */
export type ExplorerSortMode = "name-asc" | "name-desc" | "modified-new" | "modified-old" | "created-new" | "created-old";

/** The sort orders in menu order, with their menu labels. */
export const EXPLORER_SORT_MODES: readonly { readonly id: ExplorerSortMode; readonly label: string }[] = [
  { id: "name-asc", label: "File name (A to Z)" },
  { id: "name-desc", label: "File name (Z to A)" },
  { id: "modified-new", label: "Modified time (new to old)" },
  { id: "modified-old", label: "Modified time (old to new)" },
  { id: "created-new", label: "Created time (new to old)" },
  { id: "created-old", label: "Created time (old to new)" },
];

/** The order a vault starts with. */
export const DEFAULT_SORT_MODE: ExplorerSortMode = "name-asc";

const SORT_MODE_IDS: ReadonlySet<string> = new Set(EXPLORER_SORT_MODES.map((mode) => mode.id));

/** Whether a value read from a file is one of the sort order ids. */
export function isExplorerSortMode(value: unknown): value is ExplorerSortMode {
  return typeof value === "string" && SORT_MODE_IDS.has(value);
}
