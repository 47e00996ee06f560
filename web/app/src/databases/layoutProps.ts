import type { DatabaseDefinition, DatabaseProperty, DatabaseQueryResult, DatabaseViewDef, SessionContext } from "@corvane/core";
import type { DatabaseActions } from "./databaseActions";

/** A change to the current view: keys with undefined are removed. */
export type ViewPatch = { -readonly [K in keyof DatabaseViewDef]?: DatabaseViewDef[K] | undefined };

/** What every layout of a database view receives. */
export interface LayoutProps {
  readonly ctx: SessionContext;
  readonly def: DatabaseDefinition;
  readonly result: DatabaseQueryResult;
  readonly actions: DatabaseActions;
  /** The shown properties, in column order. */
  readonly properties: readonly DatabaseProperty[];
  readonly compact: boolean;
  readonly phone: boolean;
  readonly changeView: (patch: ViewPatch) => void;
  readonly openProperties: (key?: string) => void;
  /** The stored view names no valid group-by (board) or date (calendar) property; the reader only filled one in. */
  readonly propertyMissing: boolean;
  /** The calendar's month. */
  readonly month: { readonly year: number; readonly month0: number };
  readonly setMonth: (month: { year: number; month0: number }) => void;
}

/** The data type a dragged row carries: its vault path. */
export const DB_ROW_DRAG_TYPE = "application/x-corvane-db-row";
