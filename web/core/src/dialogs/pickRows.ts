import { fuzzyScore } from "@corvane/shared-types";
import type { IconName, ListboxItem } from "@corvane/ui";
import type { PickItem } from "../ui/dialogTypes";

/** A row of the pick dialog and the item it stands for. */
export interface PickRow extends ListboxItem {
  readonly item: PickItem;
}

/**
 * The pick dialog's rows for a filter: every item in order when the trimmed
 * filter is empty; otherwise the items whose label matches, best score first
 * (item order among equal scores), with the matched ranges highlighted.
 */
export function pickRows(items: readonly PickItem[], filter: string): PickRow[] {
  const row = (item: PickItem, index: number, highlight?: [number, number][]): PickRow => ({
    id: String(index),
    label: item.label,
    secondary: item.description,
    icon: item.icon as IconName | undefined,
    highlight,
    item,
  });
  const query = filter.trim();
  if (query === "") return items.map((item, index) => row(item, index));
  const scored: { row: PickRow; score: number; index: number }[] = [];
  items.forEach((item, index) => {
    const match = fuzzyScore(query, item.label);
    if (match) scored.push({ row: row(item, index, match.ranges.map(([start, end]) => [start, end])), score: match.score, index });
  });
  scored.sort((a, b) => b.score - a.score || a.index - b.index);
  return scored.map((entry) => entry.row);
}
