import { habitGrid, type HabitGridCell, type HabitRecurrence } from "@corvane/core";
import { cx } from "@corvane/ui";
import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import { cellStateText, fullDateLabel, GRID_ROW_LETTERS } from "./habitTexts";

/** Props of `HabitGrid`. */
export interface HabitGridProps {
  readonly name: string;
  readonly recurrence: HabitRecurrence;
  readonly log: readonly string[];
  readonly today: string;
  readonly weeks: number;
  readonly onToggle: (date: string) => void;
}

const DAYS_PER_WEEK = 7;

/** The last weeks of a habit: weeks as columns, weekdays as rows; arrow keys walk the days, Space or Enter toggles one. */
export function HabitGrid({ name, recurrence, log, today, weeks, onToggle }: HabitGridProps) {
  const grid = useMemo(() => habitGrid(recurrence, log, today, weeks), [recurrence, log, today, weeks]);
  const todayIndex = useMemo(() => {
    for (let week = 0; week < grid.length; week++) {
      const day = grid[week].findIndex((cell) => cell.today);
      if (day !== -1) return { week, day };
    }
    return { week: grid.length - 1, day: 0 };
  }, [grid]);
  const [focus, setFocus] = useState<{ week: number; day: number } | null>(null);
  const current = focus ?? todayIndex;
  const cells = useRef(new Map<string, HTMLButtonElement>());
  const checkIns = grid.flat().filter((cell) => cell.done && !cell.future).length;

  const move = (week: number, day: number) => {
    const next = { week: Math.max(0, Math.min(grid.length - 1, week)), day: Math.max(0, Math.min(DAYS_PER_WEEK - 1, day)) };
    setFocus(next);
    cells.current.get(`${next.week}:${next.day}`)?.focus();
  };
  const toggle = (cell: HabitGridCell) => {
    if (!cell.future) onToggle(cell.date);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, cell: HabitGridCell) => {
    const { week, day } = current;
    const keys: Record<string, () => void> = {
      ArrowUp: () => move(week, day - 1),
      ArrowDown: () => move(week, day + 1),
      ArrowLeft: () => move(week - 1, day),
      ArrowRight: () => move(week + 1, day),
      Home: () => move(0, day),
      End: () => move(grid.length - 1, day),
      " ": () => toggle(cell),
      Enter: () => toggle(cell),
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  };

  return (
    <div className="crhb-grid" role="grid" aria-label={`${name}, last ${weeks} weeks: ${checkIns} check-ins`}>
      {GRID_ROW_LETTERS.map((letter, day) => (
        <div key={day} className="crhb-grid__row" role="row">
          <span className="crhb-grid__letter" aria-hidden="true">
            {letter}
          </span>
          {grid.map((row, week) => {
            const cell = row[day];
            const focused = current.week === week && current.day === day;
            return (
              <button
                key={cell.date}
                type="button"
                role="gridcell"
                ref={(element) => {
                  if (element) cells.current.set(`${week}:${day}`, element);
                  else cells.current.delete(`${week}:${day}`);
                }}
                tabIndex={focused ? 0 : -1}
                aria-label={`${fullDateLabel(cell.date)}, ${cellStateText(cell)}`}
                aria-pressed={cell.done}
                aria-disabled={cell.future || undefined}
                className={cx("crhb-cell", cell.done && "is-done", !cell.scheduled && "is-off", cell.future && "is-future", cell.today && "is-today")}
                onFocus={() => setFocus({ week, day })}
                onClick={() => toggle(cell)}
                onKeyDown={(event) => onKeyDown(event, cell)}
              />
            );
          })}
        </div>
      ))}
    </div>
  );
}
