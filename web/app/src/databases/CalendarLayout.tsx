import {
  addDaysToDateString,
  isPriorityProperty,
  MONTH_NAMES,
  propertyLabel,
  shiftDateKeepTime,
  shiftRange,
  timeLabel,
  toDateString,
  WEEKDAY_SHORT,
  type CalendarDay,
  type DatabaseRow,
  type DateRangeValue,
} from "@corvane/core";
import { Button, IconButton, cx } from "@corvane/ui";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { carriesRow, startRowDrag } from "./BoardLayout";
import { PriorityFlag } from "./CellValue";
import { ChooseProperty } from "./ChooseProperty";
import { DB_ROW_DRAG_TYPE, type LayoutProps } from "./layoutProps";

const WEEKDAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
/** The last day of month PageUp and PageDown keep, so every month has it. */
const LAST_KEPT_DAY = 28;

function weekdayIndex(day: string): number {
  const date = new Date(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
  return (date.getDay() + 6) % 7;
}

function dayName(day: CalendarDay<unknown>): string {
  return `${WEEKDAY_NAMES[weekdayIndex(day.date)]}, ${MONTH_NAMES[day.month0]} ${day.day}, ${day.year}`;
}

function firstOfMonth(year: number, month0: number): string {
  return `${String(year).padStart(4, "0")}-${String(month0 + 1).padStart(2, "0")}-01`;
}

/** The calendar layout: a month of days with the rows placed on their dates. */
export function CalendarLayout(props: LayoutProps) {
  const { def, result, actions, compact, phone, changeView, month, setMonth, propertyMissing } = props;
  const view = result.view;
  const dateProperty = def.properties.find((property) => property.key === view.date && (property.type === "date" || property.type === "date-range"));
  const today = toDateString(new Date());
  const grid = result.calendar;
  const initialDay = today.startsWith(firstOfMonth(month.year, month.month0).slice(0, 8)) ? today : firstOfMonth(month.year, month.month0);
  const [selected, setSelected] = useState(initialDay);
  const [over, setOver] = useState<string | null>(null);
  const focusTarget = useRef<{ day: string; path?: string } | null>(null);
  const body = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    const target = focusTarget.current;
    if (target === null || body.current === null) return;
    const selector = target.path === undefined ? `[data-day="${target.day}"]` : `[data-day="${target.day}"] [data-entry="${CSS.escape(target.path)}"]`;
    const element = body.current.querySelector<HTMLElement>(selector);
    if (element !== null) {
      focusTarget.current = null;
      element.focus();
    }
  });

  if (dateProperty === undefined || grid === null || propertyMissing) {
    return (
      <ChooseProperty
        icon="calendar"
        title="Choose a date property"
        text="The calendar places every row on the day of a date property."
        noneText="Add a date property first; the calendar places every row on that day."
        choiceLabel="Show by…"
        candidates={def.properties.filter((property) => property.type === "date" || property.type === "date-range")}
        onChoose={(key) => changeView({ date: key })}
      />
    );
  }
  const key = dateProperty.key;
  const priority = def.properties.find(isPriorityProperty);
  const monthTitle = `${MONTH_NAMES[grid.month0]} ${grid.year}`;
  const days = grid.weeks.flat();
  const selectedInGrid = days.some((day) => day.date === selected) ? selected : (days.find((day) => day.inMonth && day.day === 1)?.date ?? days[0].date);

  const showMonth = (year: number, month0: number, day: string) => {
    setMonth({ year, month0 });
    setSelected(day);
  };
  const selectDay = (day: string, focus: boolean) => {
    if (focus) focusTarget.current = { day };
    setSelected(day);
    if (!days.some((candidate) => candidate.date === day)) setMonth({ year: Number(day.slice(0, 4)), month0: Number(day.slice(5, 7)) - 1 });
  };
  const stepMonth = (delta: number) => {
    const date = new Date(grid.year, grid.month0 + delta, 1);
    showMonth(date.getFullYear(), date.getMonth(), toDateString(date));
  };
  const moveRow = (row: DatabaseRow, day: string) => {
    const value = row.values.get(key) ?? null;
    if (dateProperty.type === "date-range") {
      const range = value as DateRangeValue | null;
      if (range !== null && range.start.slice(0, 10) === day) return;
      void actions.setValues(row, { [key]: range === null ? { start: day } : shiftRange(range, day) });
    } else {
      const text = typeof value === "string" ? value : null;
      if (text !== null && text.slice(0, 10) === day) return;
      void actions.setValues(row, { [key]: shiftDateKeepTime(text, day) });
    }
  };
  const startOf = (row: DatabaseRow, fallback: string) => {
    const value = row.values.get(key) ?? null;
    if (typeof value === "string") return value.slice(0, 10);
    if (value !== null && typeof value === "object" && !Array.isArray(value)) return (value as DateRangeValue).start.slice(0, 10);
    return fallback;
  };
  const createOn = (day: string) => void actions.newRow({ [key]: dateProperty.type === "date-range" ? { start: day } : day });

  const dayKeys = (event: KeyboardEvent, day: CalendarDay<DatabaseRow>) => {
    if (event.target !== event.currentTarget) return;
    const steps: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
    if (event.key in steps && !event.altKey) {
      event.preventDefault();
      selectDay(addDaysToDateString(day.date, steps[event.key]), true);
    } else if (event.key === "Home" || event.key === "End") {
      event.preventDefault();
      const index = weekdayIndex(day.date);
      selectDay(addDaysToDateString(day.date, event.key === "Home" ? -index : 6 - index), true);
    } else if (event.key === "PageUp" || event.key === "PageDown") {
      event.preventDefault();
      const target = new Date(day.year, day.month0 + (event.key === "PageDown" ? 1 : -1), Math.min(day.day, LAST_KEPT_DAY));
      const text = toDateString(target);
      focusTarget.current = { day: text };
      showMonth(target.getFullYear(), target.getMonth(), text);
    } else if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      createOn(day.date);
    }
  };

  const entry = (row: DatabaseRow, day: string | null, focusable: boolean) => {
    const value = row.values.get(key) ?? null;
    const time = timeLabel(value);
    const level = priority === undefined ? null : row.values.get(priority.key);
    return (
      <button
        key={row.path}
        type="button"
        className="crdb-cal__entry"
        data-entry={row.path}
        draggable
        tabIndex={focusable ? 0 : -1}
        title={day === null ? row.title : `${row.title} (Alt+Arrow keys move it)`}
        onDragStart={(event) => startRowDrag(event, row)}
        onClick={(event) => {
          event.stopPropagation();
          actions.openRow(row.path, { newTab: event.ctrlKey || event.metaKey });
        }}
        onKeyDown={(event) => {
          if (day === null || !event.altKey) return;
          const steps: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
          if (!(event.key in steps)) return;
          event.preventDefault();
          event.stopPropagation();
          const delta = steps[event.key];
          moveRow(row, addDaysToDateString(startOf(row, day), delta));
          const next = addDaysToDateString(day, delta);
          focusTarget.current = { day: next, path: row.path };
          selectDay(next, false);
        }}
      >
        {priority !== undefined && typeof level === "string" && level !== "" ? <PriorityFlag property={priority} value={level} /> : null}
        {time !== "" ? <span className="crdb-cal__time">{time}</span> : null}
        <span className="crdb-cal__title">{row.title}</span>
      </button>
    );
  };

  const selectedDay = days.find((day) => day.date === selectedInGrid)!;
  const withoutCount = grid.unscheduled.length;
  return (
    <div ref={body} className={cx("crdb-cal", compact && "is-compact", phone && "is-phone")}>
      <div className="crdb-cal__bar">
        <h3 className="crdb-cal__month">{monthTitle}</h3>
        <IconButton icon="chevron-left" size="sm" aria-label="Previous month" onClick={() => stepMonth(-1)} />
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            const now = new Date();
            showMonth(now.getFullYear(), now.getMonth(), toDateString(now));
          }}
        >
          Today
        </Button>
        <IconButton icon="chevron-right" size="sm" aria-label="Next month" onClick={() => stepMonth(1)} />
      </div>
      <div className="crdb-cal__grid" role="grid" aria-label={`${view.name}, ${monthTitle}`}>
        <div className="crdb-cal__week crdb-cal__head" role="row">
          {WEEKDAY_SHORT.map((name, index) => (
            <div key={name} role="columnheader" aria-label={WEEKDAY_NAMES[index]} className="crdb-cal__wd">
              {compact || phone ? name.charAt(0) : name}
            </div>
          ))}
        </div>
        {grid.weeks.map((week) => (
          <div key={week[0].date} className="crdb-cal__week" role="row">
            {week.map((day) => {
              const count = day.rows.length;
              const isSelected = day.date === selectedInGrid;
              return (
                <div
                  key={day.date}
                  role="gridcell"
                  data-day={day.date}
                  tabIndex={isSelected ? 0 : -1}
                  aria-selected={isSelected}
                  aria-label={`${dayName(day)}${count > 0 ? `, ${count} ${count === 1 ? "entry" : "entries"}` : ""}`}
                  className={cx("crdb-cal__day", !day.inMonth && "is-outside", day.date === today && "is-today", isSelected && "is-current", over === day.date && "is-over")}
                  onClick={(event) => {
                    if ((event.target as HTMLElement).closest(".crdb-cal__entry") !== null) return;
                    setSelected(day.date);
                    if (!phone) createOn(day.date);
                  }}
                  onKeyDown={(event) => dayKeys(event, day)}
                  onDragOver={(event) => {
                    if (!carriesRow(event)) return;
                    event.preventDefault();
                    event.dataTransfer.dropEffect = "move";
                    setOver(day.date);
                  }}
                  onDragLeave={(event) => {
                    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setOver(null);
                  }}
                  onDrop={(event) => {
                    setOver(null);
                    if (!carriesRow(event)) return;
                    event.preventDefault();
                    const row = result.rows.find((candidate) => candidate.path === event.dataTransfer.getData(DB_ROW_DRAG_TYPE));
                    if (row !== undefined) moveRow(row, day.date);
                  }}
                >
                  <span className="crdb-cal__num">{day.day}</span>
                  {phone ? (
                    count > 0 ? <span className="crdb-cal__dot" aria-hidden="true" /> : null
                  ) : (
                    <div className="crdb-cal__entries">{day.rows.map((row) => entry(row, day.date, isSelected))}</div>
                  )}
                </div>
              );
            })}
          </div>
        ))}
      </div>
      {phone ? (
        <section className="crdb-cal__agenda" aria-label="Agenda">
          <h4>
            {WEEKDAY_NAMES[weekdayIndex(selectedDay.date)]}, {MONTH_NAMES[selectedDay.month0]} {selectedDay.day} <span className="crdb-cal__count">{selectedDay.rows.length}</span>
          </h4>
          {selectedDay.rows.length === 0 ? <p className="crdb-empty-line">Nothing on this day.</p> : selectedDay.rows.map((row) => entry(row, selectedDay.date, true))}
          <Button size="sm" icon="plus" onClick={() => createOn(selectedDay.date)}>
            Add on this day
          </Button>
        </section>
      ) : (
        <p className="crdb-cal__hint">Click an empty spot of a day (or press Enter on it) to add an entry on that date.</p>
      )}
      {withoutCount > 0 ? (
        <section className="crdb-cal__without" aria-label={`Without ${propertyLabel(dateProperty).toLowerCase()}`}>
          <h4>
            Without {propertyLabel(dateProperty).toLowerCase()} <span className="crdb-cal__count">{withoutCount}</span>
          </h4>
          <div className="crdb-cal__entries">{grid.unscheduled.map((row) => entry(row, null, true))}</div>
        </section>
      ) : null}
    </div>
  );
}
