import { FILTER_OPS, type FilterNode, type SortRule } from "./databaseModel";
import { isMapping, ownValue } from "./ownValues";

/** Filters nest at most this many levels below their top node; deeper nodes are dropped. */
export const MAX_FILTER_DEPTH = 24;

const UNREADABLE_FILTER = "Ignored an unreadable filter";
const NO_PROPERTY = "Ignored a filter without a property";

function isFilterOp(value: string): boolean {
  return (FILTER_OPS as readonly string[]).includes(value);
}

/**
 * Reads a stored filter tree leniently: unreadable nodes, nodes deeper than
 * the cap and conditions without a property or with an unknown operator are
 * dropped with a warning; a not-node whose child is dropped goes too.
 */
export function readFilterNode(raw: unknown, warnings: string[], depth = 0): FilterNode | null {
  if (!isMapping(raw) || depth > MAX_FILTER_DEPTH) {
    if (raw !== null && raw !== undefined) warnings.push(UNREADABLE_FILTER);
    return null;
  }
  const group = Object.hasOwn(raw, "and") ? "and" : Object.hasOwn(raw, "or") ? "or" : null;
  if (group !== null) {
    const list = raw[group];
    const children: FilterNode[] = [];
    if (Array.isArray(list)) {
      for (const element of list) {
        const child = readFilterNode(element, warnings, depth + 1);
        if (child !== null) children.push(child);
      }
    }
    return group === "and" ? { and: children } : { or: children };
  }
  if (Object.hasOwn(raw, "not")) {
    const child = readFilterNode(raw.not, warnings, depth + 1);
    return child === null ? null : { not: child };
  }
  const property = ownValue(raw, "property");
  if (typeof property !== "string" || property.trim() === "") {
    warnings.push(NO_PROPERTY);
    return null;
  }
  const rawOp = ownValue(raw, "op");
  const op = rawOp === undefined || rawOp === null ? "eq" : String(rawOp);
  if (!isFilterOp(op)) {
    warnings.push(`Ignored a filter with unknown operator "${op}"`);
    return null;
  }
  return Object.hasOwn(raw, "value") ? { property: property.trim(), op, value: raw.value } : { property: property.trim(), op };
}

/** Reads stored sort rules: texts and mappings with a property; anything else is dropped silently. */
export function readSortRules(raw: unknown): SortRule[] {
  if (raw === null || raw === undefined) return [];
  const rules: SortRule[] = [];
  for (const entry of Array.isArray(raw) ? raw : [raw]) {
    if (typeof entry === "string") {
      if (entry.trim() !== "") rules.push({ property: entry.trim(), direction: "asc" });
    } else if (isMapping(entry)) {
      const property = ownValue(entry, "property");
      if (typeof property === "string" && property.trim() !== "") {
        rules.push({ property: property.trim(), direction: ownValue(entry, "direction") === "desc" ? "desc" : "asc" });
      }
    }
  }
  return rules;
}

/** Whether a filter node is a condition leaf. */
export function isFilterCondition(node: FilterNode): node is Extract<FilterNode, { property: string }> {
  return Object.hasOwn(node, "property");
}

/**
 * A copy of a filter tree with every condition passed through `change`; a
 * condition it answers null for is removed, and so is a group left without
 * children or a not-node whose child went. Null when the whole tree goes.
 */
export function mapFilterConditions(
  node: FilterNode,
  change: (condition: Extract<FilterNode, { property: string }>) => FilterNode | null,
): FilterNode | null {
  if (Object.hasOwn(node, "and") || Object.hasOwn(node, "or")) {
    const isAnd = Object.hasOwn(node, "and");
    const list = isAnd ? (node as { and: readonly FilterNode[] }).and : (node as { or: readonly FilterNode[] }).or;
    const children: FilterNode[] = [];
    for (const child of list) {
      const mapped = mapFilterConditions(child, change);
      if (mapped !== null) children.push(mapped);
    }
    if (children.length === 0 && list.length > 0) return null;
    return isAnd ? { and: children } : { or: children };
  }
  if (Object.hasOwn(node, "not")) {
    const child = mapFilterConditions((node as { not: FilterNode }).not, change);
    return child === null ? null : { not: child };
  }
  return change(node as Extract<FilterNode, { property: string }>);
}
