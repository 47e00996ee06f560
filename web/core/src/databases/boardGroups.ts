import type { DatabaseDefinition, DatabaseViewDef } from "./databaseModel";
import type { DatabaseRow } from "./databaseRows";
import type { OptionColor } from "./propertyTypes";
import { valueText } from "./propertyValues";

/** One column of a board. */
export interface BoardGroup {
  /** The column's identity: the option's value, "true"/"false" for a checkbox, "" for no value. */
  readonly key: string;
  readonly label: string;
  readonly value: string | boolean | null;
  readonly color?: OptionColor;
  readonly rows: DatabaseRow[];
}

const NO_VALUE_LABEL = "No value";

/**
 * Groups rows into board columns by the view's `groupBy`: a checkbox gives
 * Unchecked and Checked, anything else one column per option (even empty),
 * one per other value met, and "No value" last.
 */
export function groupBoardRows(def: DatabaseDefinition, view: DatabaseViewDef, rows: readonly DatabaseRow[], warnings: string[]): BoardGroup[] {
  const property = view.groupBy === undefined ? undefined : def.properties.find((candidate) => candidate.key === view.groupBy);
  if (property === undefined) {
    warnings.push(`View "${view.name}" has no property to group by`);
    return [{ key: "", label: NO_VALUE_LABEL, value: null, rows: rows.slice() }];
  }
  if (property.type === "checkbox") {
    const checked = rows.filter((row) => row.values.get(property.key) === true);
    const unchecked = rows.filter((row) => row.values.get(property.key) !== true);
    return [
      { key: "false", label: "Unchecked", value: false, rows: unchecked },
      { key: "true", label: "Checked", value: true, rows: checked },
    ];
  }
  if (property.type !== "select") warnings.push(`View "${view.name}": "${property.key}" is not a select or checkbox property`);
  const groups: BoardGroup[] = [];
  const byKey = new Map<string, BoardGroup>();
  for (const option of property.options ?? []) {
    const group: BoardGroup = option.color === undefined
      ? { key: option.value, label: option.value, value: option.value, rows: [] }
      : { key: option.value, label: option.value, value: option.value, color: option.color, rows: [] };
    groups.push(group);
    const lower = option.value.toLowerCase();
    if (!byKey.has(lower)) byKey.set(lower, group);
  }
  const noValue: BoardGroup = { key: "", label: NO_VALUE_LABEL, value: null, rows: [] };
  for (const row of rows) {
    const raw = row.values.get(property.key) ?? null;
    const text = valueText(Array.isArray(raw) ? raw[0] : raw);
    if (text === null) {
      noValue.rows.push(row);
      continue;
    }
    const lower = text.toLowerCase();
    let group = byKey.get(lower);
    if (!group) {
      group = { key: text, label: text, value: text, rows: [] };
      byKey.set(lower, group);
      groups.push(group);
    }
    group.rows.push(row);
  }
  groups.push(noValue);
  return groups;
}
