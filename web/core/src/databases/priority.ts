import type { DatabaseProperty, SelectOption } from "./databaseModel";
import type { OptionColor } from "./propertyTypes";

/** One level of the priority convention. */
export interface PriorityLevel {
  readonly value: "Low" | "Medium" | "High" | "Urgent";
  readonly color: OptionColor;
  /** 1 for Low up to 4 for Urgent. */
  readonly rank: number;
}

/** The four priority levels, lowest first. */
export const PRIORITY_LEVELS: readonly PriorityLevel[] = [
  { value: "Low", color: "gray", rank: 1 },
  { value: "Medium", color: "amber", rank: 2 },
  { value: "High", color: "orange", rank: 3 },
  { value: "Urgent", color: "red", rank: 4 },
];

const [LOW, MEDIUM, HIGH, URGENT] = PRIORITY_LEVELS;

/** Lower-case words that mean a priority level. */
export const PRIORITY_ALIASES: ReadonlyMap<string, PriorityLevel> = new Map([
  ["low", LOW],
  ["lowest", LOW],
  ["minor", LOW],
  ["medium", MEDIUM],
  ["med", MEDIUM],
  ["normal", MEDIUM],
  ["mid", MEDIUM],
  ["high", HIGH],
  ["major", HIGH],
  ["important", HIGH],
  ["urgent", URGENT],
  ["critical", URGENT],
  ["highest", URGENT],
  ["asap", URGENT],
]);

/** Whether a property follows the priority convention: a select whose trimmed key is "priority" in any letter case. */
export function isPriorityProperty(property: DatabaseProperty): boolean {
  return property.type === "select" && property.key.trim().toLowerCase() === "priority";
}

/** The priority level a text names, or null. */
export function priorityLevelFor(text: string): PriorityLevel | null {
  return PRIORITY_ALIASES.get(text.trim().toLowerCase()) ?? null;
}

/** The four levels as select options with their colours. */
export function priorityOptions(): SelectOption[] {
  return PRIORITY_LEVELS.map((level) => ({ value: level.value, color: level.color }));
}

/** The colour a priority value is shown in: its level's, else its option's, else gray. */
export function priorityColor(property: DatabaseProperty, value: string): OptionColor {
  const level = priorityLevelFor(value);
  if (level) return level.color;
  const lower = value.toLowerCase();
  return property.options?.find((option) => option.value.toLowerCase() === lower)?.color ?? "gray";
}
