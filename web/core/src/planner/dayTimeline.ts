import { dayNumber, DAY_MINUTES } from "./calendarDays";
import { occurrenceMinutes, type PlannerOccurrence } from "./plannerItems";

/** One timed item laid out on a day's timeline. */
export interface TimelineEntry {
  readonly occurrence: PlannerOccurrence;
  /** Minutes from the day's start. */
  readonly top: number;
  readonly bottom: number;
  readonly column: number;
  readonly columnCount: number;
  readonly continuesBefore: boolean;
  readonly continuesAfter: boolean;
}

/** The shortest height an item is laid out with, so a five-minute item can still be seen and grabbed. */
export const MIN_LAYOUT_MINUTES = 15;

interface Placed {
  occurrence: PlannerOccurrence;
  top: number;
  bottom: number;
  layoutBottom: number;
  column: number;
  columnCount: number;
  continuesBefore: boolean;
  continuesAfter: boolean;
}

/** The day's timed items side by side: overlapping items share a cluster and take the first free column. */
export function dayTimelineLayout(occurrences: readonly PlannerOccurrence[], date: string): TimelineEntry[] {
  const midnight = dayNumber(date) * DAY_MINUTES;
  const next = midnight + DAY_MINUTES;
  const placed: Placed[] = [];
  for (const occurrence of occurrences) {
    if (occurrence.allDay) continue;
    const [start, end] = occurrenceMinutes(occurrence);
    if (!(start < next && end > midnight)) continue;
    const top = Math.max(0, start - midnight);
    const bottom = Math.min(DAY_MINUTES, end - midnight);
    placed.push({
      occurrence,
      top,
      bottom,
      layoutBottom: Math.min(DAY_MINUTES, Math.max(bottom, top + MIN_LAYOUT_MINUTES)),
      column: 0,
      columnCount: 1,
      continuesBefore: start < midnight,
      continuesAfter: end > next,
    });
  }
  placed.sort((a, b) => a.top - b.top || b.layoutBottom - a.layoutBottom || (a.occurrence.id < b.occurrence.id ? -1 : a.occurrence.id > b.occurrence.id ? 1 : 0));
  let cluster: Placed[] = [];
  let columns: number[] = [];
  let clusterBottom = -1;
  const close = () => {
    for (const item of cluster) item.columnCount = columns.length;
    cluster = [];
    columns = [];
  };
  for (const item of placed) {
    if (item.top >= clusterBottom) close();
    let column = columns.findIndex((bottom) => bottom <= item.top);
    if (column === -1) {
      column = columns.length;
      columns.push(item.layoutBottom);
    } else {
      columns[column] = item.layoutBottom;
    }
    item.column = column;
    cluster.push(item);
    clusterBottom = Math.max(clusterBottom, item.layoutBottom);
  }
  close();
  return placed.map(({ layoutBottom: _unused, ...entry }) => entry);
}
