import {
  dayNumber,
  dayText,
  dayTimelineLayout,
  minuteNumber,
  occurrencesOnDay,
  plannerOccurrences,
  todayText,
  uiStore,
  useVaultVersion,
  type MoveScope,
  type PlannerOccurrence,
  type ScheduleRange,
  type ViewProps,
} from "@corvane/core";
import { Button, cx, IconButton, Select } from "@corvane/ui";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useUiState } from "../palette/useUiState";
import { CALENDAR_MODES, calendarStateOf, rangeTitle, stepDate, viewRange, type CalendarMode } from "./calendarRange";
import { DRAG_THRESHOLD_PX, draftRange, movedRange, resizedRange } from "./calendarDrag";
import { createEvent, moveOccurrenceAction } from "./plannerActions";
import { plannerSources } from "./plannerSources";
import { askSeriesMove } from "./SeriesMoveDialog";
import { dayLabel, occurrenceTimeText, shortDay } from "./plannerTexts";
import "./plannerChips.css";
import "./calendar.css";

/** Pixels per hour of the time grid. */
const HOUR_HEIGHT = 48;
const MIN_BLOCK_PX = 18;
const MONTH_CELL_ITEMS = 3;
const SCROLL_DEFAULT_HOUR = 7;
const SCROLL_LATEST_HOUR = 17;
const HOURS = Array.from({ length: 24 }, (_, hour) => hour);
const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
const CREATED_NOTICE_MS = 2200;

/** A block shown at the place a drag or key is moving it to, until the note says so too. */
interface Preview {
  readonly id: string;
  readonly start: string;
  readonly end: string;
}

/** A selection of empty time on its way to becoming an event. */
interface Draft {
  readonly day: string;
  readonly start: string;
  readonly end: string;
  readonly naming: boolean;
}

function minutesOf(text: string): number {
  return Number(text.slice(11, 13)) * 60 + Number(text.slice(14, 16));
}

function daysOf(start: string, end: string): string[] {
  const days: string[] = [];
  for (let day = dayNumber(start); day <= dayNumber(end); day++) days.push(dayText(day));
  return days;
}

function itemLabel(occurrence: PlannerOccurrence): string {
  const parts = [occurrence.title, occurrenceTimeText(occurrence)];
  if (occurrence.repeating) parts.push("repeats");
  if (occurrence.priority) parts.push(`${occurrence.priority} priority`);
  if (occurrence.done) parts.push("done");
  if (occurrence.meetingUrl) parts.push("has a join link");
  return parts.join(", ");
}

/** The Calendar: days, a week, a month or a day list of the planner's occurrences. */
export default function CalendarView({ app, state, setState, inSidebar }: ViewProps) {
  const version = useVaultVersion(app);
  const phone = useUiState(uiStore, (ui) => ui.mobileLayout);
  const narrow = phone || inSidebar;
  const { mode, date } = calendarStateOf(state, narrow);
  const today = todayText(new Date());
  const range = viewRange(mode, date);
  const occurrences = useMemo(() => plannerOccurrences(plannerSources(app), range), [app, version, range.start, range.end]);
  const days = daysOf(range.start, range.end);
  const grid = useRef<HTMLDivElement | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [focusId, setFocusId] = useState<string | null>(null);
  const swallowClick = useRef(false);
  const finishedDraft = useRef<Draft | null>(null);
  const shown = useMemo(
    () =>
      preview === null
        ? occurrences
        : occurrences.map((occurrence) => (occurrence.id === preview.id ? { ...occurrence, start: preview.start, end: preview.end } : occurrence)),
    [occurrences, preview],
  );

  // A changed vault shows where the notes now put their items.
  useEffect(() => setPreview(null), [version]);
  useEffect(() => {
    if (focusId === null) return;
    const block = document.querySelector<HTMLElement>(`.crpl-block[data-occurrence="${CSS.escape(focusId)}"]`);
    if (block && document.activeElement !== block) block.focus();
  });

  useEffect(() => {
    if (!grid.current) return;
    const showsToday = days.includes(today);
    const hour = showsToday ? Math.min(Math.max(new Date().getHours() - 2, 0), SCROLL_LATEST_HOUR) : SCROLL_DEFAULT_HOUR;
    grid.current.scrollTop = hour * HOUR_HEIGHT;
    // Only a new range scrolls; edits to its items keep the place.
  }, [mode, range.start]);

  const go = (next: string, nextMode: CalendarMode = mode) => setState({ mode: nextMode, date: next });
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    if (target.tagName === "INPUT" || target.tagName === "SELECT") return;
    if (event.key === "t" && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      go(today);
    }
  };
  const open = (occurrence: PlannerOccurrence) => app.workspace.openFile(occurrence.path);

  /** Writes a block's new place: a series asks first; a failure puts the block back. */
  const commitMove = async (occurrence: PlannerOccurrence, range: ScheduleRange, expectedMtimeMs?: Promise<number | undefined>) => {
    let scope: MoveScope = "this";
    if (occurrence.repeating && occurrence.kind !== "habit") {
      const answer = await askSeriesMove(occurrence.title);
      if (answer === null) {
        setPreview(null);
        return;
      }
      scope = answer;
    }
    const moved = await moveOccurrenceAction(app, occurrence, range, scope, await expectedMtimeMs);
    if (!moved) setPreview(null);
  };

  const beginBlockDrag = (event: ReactPointerEvent<HTMLElement>, occurrence: PlannerOccurrence, resize: boolean) => {
    // A finger on the grid scrolls it rather than dragging.
    if (event.button !== 0 || event.pointerType === "touch" || occurrence.allDay) return;
    event.stopPropagation();
    const column = event.currentTarget.closest<HTMLElement>(".crpl-grid__column");
    const columnWidth = column?.getBoundingClientRect().width || 1;
    const columnIndex = days.indexOf(occurrence.start.slice(0, 10));
    const fromX = event.clientX;
    const fromY = event.clientY;
    // The note as it is when the drag begins is what the drop is checked against.
    const mtime = app.vault.readNote(occurrence.path).then(
      (read) => read.stat.mtimeMs,
      () => undefined,
    );
    let range: ScheduleRange | null = null;
    const move = (moveEvent: PointerEvent) => {
      const dx = moveEvent.clientX - fromX;
      const dy = moveEvent.clientY - fromY;
      if (range === null && Math.hypot(dx, dy) < DRAG_THRESHOLD_PX) return;
      const minutes = (dy / HOUR_HEIGHT) * 60;
      const dayShift = Math.min(Math.max(Math.round(dx / columnWidth), -columnIndex), days.length - 1 - columnIndex);
      range = resize ? resizedRange(occurrence, minutes) : movedRange(occurrence, dayShift, minutes);
      setPreview({ id: occurrence.id, start: range.start, end: range.end! });
    };
    const up = () => {
      document.removeEventListener("pointermove", move);
      document.removeEventListener("pointerup", up);
      if (range === null) return;
      swallowClick.current = true;
      setTimeout(() => (swallowClick.current = false), 0);
      if (range.start === occurrence.start && range.end === occurrence.end) setPreview(null);
      else void commitMove(occurrence, range, mtime);
    };
    document.addEventListener("pointermove", move);
    document.addEventListener("pointerup", up);
  };

  const onBlockKeyDown = (event: KeyboardEvent<HTMLElement>, occurrence: PlannerOccurrence) => {
    if (!event.altKey || event.ctrlKey || event.metaKey || occurrence.allDay) return;
    const steps: Record<string, [number, number]> = { ArrowDown: [0, 15], ArrowUp: [0, -15], ArrowRight: [1, 0], ArrowLeft: [-1, 0] };
    const step = steps[event.key];
    if (!step) return;
    event.preventDefault();
    event.stopPropagation();
    const range = movedRange(occurrence, step[0], step[1]);
    if (range.start === occurrence.start) return;
    setPreview({ id: occurrence.id, start: range.start, end: range.end });
    setFocusId(occurrence.id.slice(0, occurrence.id.length - occurrence.start.length) + range.start);
    void commitMove(occurrence, range);
  };

  const beginSelect = (event: ReactPointerEvent<HTMLDivElement>, day: string) => {
    if (event.button !== 0 || event.pointerType === "touch" || event.target !== event.currentTarget) return;
    const top = event.currentTarget.getBoundingClientRect().top;
    const minuteAt = (clientY: number) => ((clientY - top) / HOUR_HEIGHT) * 60;
    const from = minuteAt(event.clientY);
    setDraft({ day, ...draftRange(day, from, from), naming: false });
    const move = (moveEvent: PointerEvent) => setDraft({ day, ...draftRange(day, from, minuteAt(moveEvent.clientY)), naming: false });
    const up = (upEvent: PointerEvent) => {
      document.removeEventListener("pointermove", move);
      document.removeEventListener("pointerup", up);
      setDraft({ day, ...draftRange(day, from, minuteAt(upEvent.clientY)), naming: true });
    };
    document.addEventListener("pointermove", move);
    document.addEventListener("pointerup", up);
  };

  const finishDraft = (title: string | null) => {
    const chosen = draft;
    // Enter or Escape removes the field, and a field removed while focused may
    // still report a blur: each draft is finished once.
    if (chosen === null || finishedDraft.current === chosen) return;
    finishedDraft.current = chosen;
    setDraft(null);
    const name = title?.trim() ?? "";
    if (chosen === null || name === "") return;
    void createEvent(app, name, { start: chosen.start, end: chosen.end }).then((path) => {
      if (path !== null) app.notices.show(`Created "${name}" in Events.`, { durationMs: CREATED_NOTICE_MS });
    });
  };
  // A previewed block drags and moves from where its note puts it.
  const originalOf = (occurrence: PlannerOccurrence) => occurrences.find((entry) => entry.id === occurrence.id) ?? occurrence;
  const modes = narrow ? CALENDAR_MODES.filter((entry) => ["day", "3day", "week", "month", "list"].includes(entry.mode)) : CALENDAR_MODES.filter((entry) => entry.mode !== "list");
  const title = mode === "day" || mode === "list" ? dayLabel(date) : rangeTitle(mode, range, date);
  const stepWord = mode === "month" ? "month" : "days";

  return (
    <div className={cx("crpl", "crpl-calendar", narrow && "is-phone")} onKeyDown={onKeyDown} tabIndex={-1}>
      <header className="crpl-calendar__head">
        <Button size="sm" aria-label="Go to today" onClick={() => go(today)}>
          Today
        </Button>
        <IconButton icon="chevron-left" aria-label={`Previous ${stepWord}`} onClick={() => go(stepDate(mode, date, -1))} />
        <IconButton icon="chevron-right" aria-label={`Next ${stepWord}`} onClick={() => go(stepDate(mode, date, 1))} />
        <h2 className="crpl-calendar__title cr-display">{title}</h2>
        <Select size="sm" aria-label="Calendar view" value={mode} options={modes.map((entry) => ({ value: entry.mode, label: entry.label }))} onChange={(value) => go(date, value as CalendarMode)} />
      </header>
      {mode === "month" ? (
        <div className="crpl-month" role="grid" aria-label={title}>
          <div className="crpl-month__head" role="row">
            {WEEKDAYS.map((name) => (
              <span key={name} role="columnheader">
                {name}
              </span>
            ))}
          </div>
          {Array.from({ length: days.length / 7 }, (_, week) => (
            <div key={week} className="crpl-month__week" role="row">
              {days.slice(week * 7, week * 7 + 7).map((day) => {
                const items = occurrencesOnDay(occurrences, day).sort((a, b) => Number(a.kind === "habit") - Number(b.kind === "habit"));
                const outside = day.slice(0, 7) !== date.slice(0, 7);
                return (
                  <div key={day} role="gridcell" className={cx("crpl-month__cell", outside && "is-outside", day === today && "is-today")}>
                    <button
                      type="button"
                      className="crpl-month__day"
                      aria-label={`${dayLabel(day)}${day === today ? ", today" : ""}, ${items.length} items. Open this day`}
                      onClick={() => go(day, narrow ? "list" : "day")}
                    >
                      {Number(day.slice(8, 10))}
                    </button>
                    {items.slice(0, MONTH_CELL_ITEMS).map((occurrence) => (
                      <button key={occurrence.id} type="button" className={cx("crpl-chip", `crpl-chip--${occurrence.kind}`, occurrence.done && "is-complete")} aria-label={itemLabel(occurrence)} onClick={() => open(occurrence)}>
                        <span className="crpl-chip__title cr-truncate">{occurrence.icon ? `${occurrence.icon} ${occurrence.title}` : occurrence.title}</span>
                      </button>
                    ))}
                    {items.length > MONTH_CELL_ITEMS ? <span className="crpl-month__more">{`+${items.length - MONTH_CELL_ITEMS} more`}</span> : null}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
      ) : mode === "list" ? (
        <div className="crpl-list">
          {occurrencesOnDay(occurrences, date).length === 0 ? (
            <p className="crpl-card__empty">
              <span aria-hidden="true">🌿</span> Nothing planned. Enjoy the free time.
            </p>
          ) : (
            occurrencesOnDay(occurrences, date).map((occurrence) => (
              <button key={occurrence.id} type="button" className={cx("crpl-chip", `crpl-chip--${occurrence.kind}`)} aria-label={itemLabel(occurrence)} onClick={() => open(occurrence)}>
                <span className="crpl-chip__time">{occurrenceTimeText(occurrence)}</span>
                <span className="crpl-chip__title cr-truncate">{occurrence.title}</span>
              </button>
            ))
          )}
        </div>
      ) : (
        <div className="crpl-grid" style={{ ["--crpl-days" as string]: days.length }}>
          <div className="crpl-grid__heads">
            <span />
            {days.map((day) => (
              <span key={day} className={cx("crpl-grid__dayhead", day === today && "is-today")}>
                {shortDay(day)}
              </span>
            ))}
          </div>
          <div className="crpl-grid__allday">
            <span className="crpl-grid__hourlabel">all day</span>
            {days.map((day) => (
              <div key={day} className="crpl-grid__alldaycell">
                {occurrencesOnDay(occurrences, day)
                  .filter((occurrence) => occurrence.allDay)
                  .map((occurrence) => (
                    <button key={occurrence.id} type="button" className={cx("crpl-chip", `crpl-chip--${occurrence.kind}`, occurrence.done && "is-complete")} aria-label={itemLabel(occurrence)} onClick={() => open(occurrence)}>
                      <span className="crpl-chip__title cr-truncate">{occurrence.title}</span>
                    </button>
                  ))}
              </div>
            ))}
          </div>
          <div className="crpl-grid__scroll" ref={grid}>
            <div className="crpl-grid__body" style={{ height: 24 * HOUR_HEIGHT }}>
              <div className="crpl-grid__hours">
                {HOURS.map((hour) => (
                  <span key={hour} className="crpl-grid__hourlabel" style={{ top: hour * HOUR_HEIGHT }}>
                    {`${hour}:00`}
                  </span>
                ))}
              </div>
              {days.map((day) => (
                <div key={day} className={cx("crpl-grid__column", day === today && "is-today")} onPointerDown={(event) => beginSelect(event, day)}>
                  {dayTimelineLayout(shown, day).map((entry) => (
                    <button
                      key={entry.occurrence.id}
                      type="button"
                      data-occurrence={entry.occurrence.id}
                      className={cx("crpl-block", `crpl-chip--${entry.occurrence.kind}`, entry.occurrence.done && "is-complete", preview?.id === entry.occurrence.id && "is-moving")}
                      aria-label={itemLabel(entry.occurrence)}
                      style={{
                        top: (entry.top / 60) * HOUR_HEIGHT,
                        height: Math.max(MIN_BLOCK_PX, ((entry.bottom - entry.top) / 60) * HOUR_HEIGHT - 1),
                        left: `${(entry.column / entry.columnCount) * 100}%`,
                        width: `${100 / entry.columnCount}%`,
                      }}
                      onPointerDown={(event) => beginBlockDrag(event, originalOf(entry.occurrence), false)}
                      onKeyDown={(event) => onBlockKeyDown(event, originalOf(entry.occurrence))}
                      onBlur={() => setFocusId(null)}
                      onClick={() => {
                        if (!swallowClick.current) open(entry.occurrence);
                      }}
                    >
                      <span className="crpl-block__title">{entry.occurrence.icon ? `${entry.occurrence.icon} ${entry.occurrence.title}` : entry.occurrence.title}</span>
                      <span className="crpl-block__time">{occurrenceTimeText(entry.occurrence)}</span>
                      <span className="crpl-block__resize" aria-hidden="true" onPointerDown={(event) => beginBlockDrag(event, originalOf(entry.occurrence), true)} />
                    </button>
                  ))}
                  {draft !== null && draft.day === day ? (
                    <div className="crpl-draft" style={{ top: (minutesOf(draft.start) / 60) * HOUR_HEIGHT, height: Math.max(MIN_BLOCK_PX, ((minuteNumber(draft.end) - minuteNumber(draft.start)) / 60) * HOUR_HEIGHT - 1) }}>
                      {draft.naming ? (
                        <input
                          className="crpl-draft__input"
                          aria-label="Event title"
                          placeholder="Event title"
                          autoFocus
                          onKeyDown={(event) => {
                            if (event.key === "Enter") {
                              event.preventDefault();
                              finishDraft(event.currentTarget.value);
                            } else if (event.key === "Escape") {
                              event.preventDefault();
                              event.stopPropagation();
                              finishDraft(null);
                            }
                          }}
                          onBlur={(event) => finishDraft(event.currentTarget.value)}
                        />
                      ) : null}
                      <span className="crpl-block__time">{`${draft.start.slice(11)} – ${draft.end.slice(0, 10) === draft.day ? draft.end.slice(11) : "24:00"}`}</span>
                    </div>
                  ) : null}
                </div>
              ))}
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
