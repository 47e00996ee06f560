import { dayNumber, weekdayOf, type HabitGridCell } from "@corvane/core";

const WEEKDAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
const MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
/** Row letters of the grid: every other weekday is named. */
export const GRID_ROW_LETTERS = ["M", "", "W", "", "F", "", "S"];

/** "Monday, March 10" for a "YYYY-MM-DD" date. */
export function fullDateLabel(date: string): string {
  const weekday = WEEKDAY_NAMES[weekdayOf(dayNumber(date))];
  return `${weekday}, ${MONTH_NAMES[Number(date.slice(5, 7)) - 1]} ${Number(date.slice(8, 10))}`;
}

/** What a grid cell is: upcoming, done, missed or not scheduled. */
export function cellStateText(cell: HabitGridCell): string {
  if (cell.future) return "upcoming";
  if (cell.done) return "done";
  return cell.scheduled ? "missed" : "not scheduled";
}
