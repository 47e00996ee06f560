import { TITLE_KEY, type DatabaseDefinition, type DatabaseProperty, type DatabaseViewDef, type FilterCondition, type FilterNode, type SelectOption } from "./databaseModel";
import { priorityOptions } from "./priority";
import { VIEW_KIND_LABELS, type DatabasePropertyType, type DatabaseViewKind, type OptionColor } from "./propertyTypes";

/** The operators the filter editor offers per property type; the built-in Name counts as text. */
export const FILTER_OPS_BY_TYPE: Readonly<Record<DatabasePropertyType, readonly string[]>> = {
  text: ["contains", "notContains", "eq", "ne", "startsWith", "isEmpty", "notEmpty"],
  url: ["contains", "notContains", "eq", "isEmpty", "notEmpty"],
  number: ["eq", "ne", "gt", "gte", "lt", "lte", "isEmpty", "notEmpty"],
  select: ["eq", "ne", "isEmpty", "notEmpty"],
  "multi-select": ["contains", "notContains", "isEmpty", "notEmpty"],
  relation: ["contains", "notContains", "isEmpty", "notEmpty"],
  date: ["on", "before", "after", "onOrBefore", "onOrAfter", "isEmpty", "notEmpty"],
  "date-range": ["on", "before", "after", "onOrBefore", "onOrAfter", "isEmpty", "notEmpty"],
  checkbox: ["eq"],
};

/** How the filter editor names its operators; one without a label shows by its name. */
export const FILTER_OP_LABELS: ReadonlyMap<string, string> = new Map([
  ["contains", "contains"],
  ["notContains", "does not contain"],
  ["eq", "is"],
  ["ne", "is not"],
  ["startsWith", "starts with"],
  ["gt", ">"],
  ["gte", "≥"],
  ["lt", "<"],
  ["lte", "≤"],
  ["on", "is on"],
  ["before", "is before"],
  ["after", "is after"],
  ["onOrBefore", "is on or before"],
  ["onOrAfter", "is on or after"],
  ["isEmpty", "is empty"],
  ["notEmpty", "is not empty"],
]);

/** The order in which new options take colours. */
const NEXT_COLORS: readonly OptionColor[] = ["blue", "green", "amber", "purple", "teal", "pink", "orange", "red", "brown", "gray"];

/** `name`, or `name` with " 2", " 3" … when a view already has it (letter case ignored). */
export function uniqueViewName(views: readonly Pick<DatabaseViewDef, "name">[], name: string): string {
  const taken = new Set(views.map((view) => view.name.toLowerCase()));
  if (!taken.has(name.toLowerCase())) return name;
  for (let n = 2; ; n += 1) {
    const candidate = `${name} ${n}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

/** A new view of a kind, named after the kind, a board grouped and a calendar dated by the first fitting property. */
export function newViewFor(def: DatabaseDefinition, kind: DatabaseViewKind): DatabaseViewDef {
  const view: { -readonly [K in keyof DatabaseViewDef]: DatabaseViewDef[K] } = { name: uniqueViewName(def.views, VIEW_KIND_LABELS[kind]), kind };
  const firstOf = (type: DatabasePropertyType) => def.properties.find((property) => property.type === type)?.key;
  if (kind === "board") {
    const key = firstOf("select") ?? firstOf("checkbox");
    if (key !== undefined) view.groupBy = key;
  }
  if (kind === "calendar") {
    const key = firstOf("date") ?? firstOf("date-range");
    if (key !== undefined) view.date = key;
  }
  return view;
}

const RESERVED_KEYS = [TITLE_KEY, "database"];

/** The key a property typed as `name` gets: lower case, other characters as "-", made unique with "-2", "-3" …. */
export function propertyKeyFromName(name: string, properties: readonly Pick<DatabaseProperty, "key">[]): string {
  const base =
    name
      .trim()
      .toLowerCase()
      .replace(/[^\p{L}\p{N}]+/gu, "-")
      .replace(/^-+|-+$/g, "") || "property";
  const taken = new Set([...RESERVED_KEYS, ...properties.map((property) => property.key.toLowerCase())]);
  if (!taken.has(base)) return base;
  for (let n = 2; ; n += 1) {
    const candidate = `${base}-${n}`;
    if (!taken.has(candidate)) return candidate;
  }
}

/** The colour a new option gets: the first one no option uses yet, else one in turn. */
export function nextOptionColor(options: readonly SelectOption[]): OptionColor {
  const used = new Set(options.map((option) => option.color));
  return NEXT_COLORS.find((color) => !used.has(color)) ?? NEXT_COLORS[options.length % NEXT_COLORS.length];
}

/** The condition the filter editor starts with for a property. */
export function defaultCondition(property: Pick<DatabaseProperty, "key" | "type" | "options">): FilterCondition {
  const first = property.options?.[0]?.value;
  if (property.type === "checkbox") return { property: property.key, op: "eq", value: true };
  if (property.type === "select" && first !== undefined) return { property: property.key, op: "eq", value: first };
  if (property.type === "multi-select" && first !== undefined) return { property: property.key, op: "contains", value: first };
  return { property: property.key, op: "notEmpty" };
}

function isCondition(node: FilterNode): node is FilterCondition {
  return Object.hasOwn(node, "property");
}

/** The conditions of a simple filter (none, one condition, or an and-group of conditions), or null when it is richer. */
export function simpleConditions(filter: FilterNode | undefined): FilterCondition[] | null {
  if (filter === undefined) return [];
  if (isCondition(filter)) return [filter];
  if (Object.hasOwn(filter, "and")) {
    const children = (filter as { and: readonly FilterNode[] }).and;
    return children.every(isCondition) ? (children as FilterCondition[]).slice() : null;
  }
  return null;
}

/** The filter a list of conditions is written as: none, the condition itself, or an and-group. */
export function filterFromConditions(conditions: readonly FilterCondition[]): FilterNode | undefined {
  if (conditions.length === 0) return undefined;
  if (conditions.length === 1) return conditions[0];
  return { and: conditions.slice() };
}

/** A new property from a typed name and type: a priority select gets the four levels, a relation the first other database. */
export function propertyFromName(name: string, type: DatabasePropertyType, def: DatabaseDefinition, databases: readonly { readonly path: string }[]): DatabaseProperty {
  const key = propertyKeyFromName(name, def.properties);
  const trimmed = name.trim();
  const property: { -readonly [K in keyof DatabaseProperty]: DatabaseProperty[K] } = { key, type };
  if (trimmed !== key) property.label = trimmed;
  if (type === "select" || type === "multi-select") property.options = type === "select" && key === "priority" ? priorityOptions() : [];
  if (type === "relation" && databases.length > 0) property.target = databases[0].path;
  return property;
}
