import { addDays, dayNumber, weekdayOf } from "@corvane/core";

/** The Tasks view's two lists. */
export type TasksMode = "inbox" | "upcoming";

const WEEKDAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
const MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const WIKILINK = /!?\[\[([^\]|]*)(?:\|([^\]]*))?\]\]/g;
const MARKDOWN_LINK = /!?\[([^\]]*)\]\([^)]*\)/g;
const INLINE_DUE = /(\s)(?:due:{0,2}\s*|@)\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2})?(?=$|[\s,.;)])/gi;

/** The list a stored state asks for: upcoming, or the inbox for anything else. */
export function modeOf(state: Readonly<Record<string, unknown>>): TasksMode {
  return state.mode === "upcoming" ? "upcoming" : "inbox";
}

/** "Today", "Tomorrow", else "Wednesday, March 12". */
export function dayHeading(date: string, today: string): string {
  if (date === today) return "Today";
  if (date === addDays(today, 1)) return "Tomorrow";
  return `${WEEKDAY_NAMES[weekdayOf(dayNumber(date))]}, ${MONTH_NAMES[Number(date.slice(5, 7)) - 1]} ${Number(date.slice(8, 10))}`;
}

/** A task's text as a list shows it: links as their text, inline due markers gone, blanks tidied. */
export function displayTaskText(text: string): string {
  const shown = text
    .replace(WIKILINK, (_, target: string, alias: string | undefined) => (alias !== undefined && alias.trim() !== "" ? alias : target.split("#")[0]))
    .replace(MARKDOWN_LINK, (_, label: string) => label)
    .replace(INLINE_DUE, "$1")
    .replace(/ {2,}/g, " ")
    .replace(/ ([,.;)])/g, "$1")
    .trim();
  return shown === "" ? text : shown;
}
