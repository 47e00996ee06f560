import type { DatabasePropertyType, DatabaseViewKind, NumberFormat, OptionColor } from "./propertyTypes";

/** The built-in column: a row's file name without its extension. It is not a property. */
export const TITLE_KEY = "title";

/** The label the built-in title column is shown with. */
export const TITLE_LABEL = "Name";

/** One choice of a select or multi-select property. */
export interface SelectOption {
  readonly value: string;
  readonly color?: OptionColor;
}

/** One column of a database, kept in the rows' frontmatter under `key`. */
export interface DatabaseProperty {
  readonly key: string;
  readonly type: DatabasePropertyType;
  readonly label?: string;
  /** Select and multi-select only; unique by case-insensitive value. */
  readonly options?: readonly SelectOption[];
  /** Relation only: the vault path of the target database's note. */
  readonly target?: string;
  /** Number only. */
  readonly format?: NumberFormat;
}

/** The operators a filter condition may use. */
export const FILTER_OPS = [
  "eq",
  "ne",
  "contains",
  "notContains",
  "startsWith",
  "endsWith",
  "gt",
  "gte",
  "lt",
  "lte",
  "exists",
  "notExists",
  "isEmpty",
  "notEmpty",
  "in",
  "notIn",
  "before",
  "after",
  "on",
  "onOrBefore",
  "onOrAfter",
] as const;

/** One of the filter operators. */
export type FilterOp = (typeof FILTER_OPS)[number];

/** A leaf of a filter tree: test the field `property` with `op` against `value`. */
export interface FilterCondition {
  readonly property: string;
  readonly op: string;
  readonly value?: unknown;
}

/** A filter tree as stored in a view and as read. */
export type FilterNode =
  | { readonly and: readonly FilterNode[] }
  | { readonly or: readonly FilterNode[] }
  | { readonly not: FilterNode }
  | FilterCondition;

/** One ordering rule of a view. */
export interface SortRule {
  readonly property: string;
  readonly direction: "asc" | "desc";
}

/** One saved way of showing a database. */
export interface DatabaseViewDef {
  readonly name: string;
  readonly kind: DatabaseViewKind;
  readonly filter?: FilterNode;
  /** Never empty when present. */
  readonly sort?: readonly SortRule[];
  /** Property keys or "title"; absent means every property in definition order. */
  readonly columns?: readonly string[];
  readonly groupBy?: string;
  readonly cover?: string;
  readonly date?: string;
  readonly limit?: number;
}

/** Where a database's rows live. */
export interface DatabaseSource {
  /** Vault-relative folder; "" is the vault root. */
  readonly folder: string;
  readonly recursive: boolean;
}

/** A database definition as read from its note. */
export interface DatabaseDefinition {
  readonly version: 1;
  /** The definition note's vault path (not stored). */
  readonly path: string;
  readonly source: DatabaseSource;
  readonly properties: readonly DatabaseProperty[];
  /** Never empty. */
  readonly views: readonly DatabaseViewDef[];
  readonly defaultView: string;
}

/** A date-range value: texts "YYYY-MM-DD" or "YYYY-MM-DDTHH:mm", `end` after `start` when present. */
export interface DateRangeValue {
  readonly start: string;
  readonly end?: string;
}

/** A typed property value; null is "no value". */
export type PropertyValue = string | number | boolean | readonly string[] | DateRangeValue | null;

/** What the database functions read of a note record. */
export interface DatabaseNoteRecord {
  readonly path: string;
  readonly name: string;
  readonly stem: string;
  readonly ext: string;
  readonly folder: string;
  readonly size: number;
  readonly mtimeMs: number;
  readonly ctimeMs: number;
  readonly title: string;
  readonly tags: readonly string[];
  readonly aliases: readonly string[];
  readonly links: readonly { readonly target: string; readonly external: boolean }[];
  readonly wordCount: number;
  readonly taskTotal: number;
  readonly taskDone: number;
  readonly frontmatter: Readonly<Record<string, unknown>>;
}
