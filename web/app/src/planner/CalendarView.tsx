import {
  addDays,
  dayNumber,
  dayText,
  dayTimelineLayout,
  minuteNumber,
  todayText,
  uiStore,
  useVaultVersion,
  type MoveScope,
  type PlannerOccurrence,
  type ScheduleRange,
  type ViewProps,
} from "@corvane/core";
import { Button, cx, IconButton, Select } from "@corvane/ui";
import { memo, useEffect, useMemo, useRef, useState, type MouseEvent, type RefObject, type DragEvent, type KeyboardEvent, type TouchEvent } from "react";
import { useUiState } from "../palette/useUiState";
import { CALENDAR_MODES, calendarStateOf, occurrencesByDay, rangeTitle, stepDate, viewRange, type CalendarMode } from "./calendarRange";
import { draftRange, monthMovedRange, movedRange, resizedRange } from "./calendarDrag";
import { createEvent, moveOccurrenceAction } from "./plannerActions";
import { plannerSources } from "./plannerSources";
import { askSeriesMove } from "./SeriesMoveDialog";
import { CalendarInbox } from "./CalendarInbox";
import { openItemPopover } from "./ItemPopover";
import { createOccurrenceCache } from "./occurrenceCache";
import { followDrag, pressHandlers, type Press } from "./pointerDrag";
import { carriesTask, gridDropRange, scheduleDroppedTask, TASK_DRAG_TYPE } from "./taskDrag";
import { acquireTaskIndex, releaseTaskIndex, useTaskItems } from "./taskIndex";
import { dayLabel, occurrenceTimeText, shortDay } from "./plannerTexts";
import "./plannerChips.css";
import "./calendar.css";

/** Pixels per hour of the time grid. */
const HOUR_HEIGHT = 48;
const PHONE_HOUR_HEIGHT = 56;
/** A swipe steps the range when it goes this far sideways… */
const SWIPE_MIN_PX = 70;
/** …and less than this far up or down. */
const SWIPE_MAX_DRIFT_PX = 50;
const MIN_BLOCK_PX = 18;
const MONTH_CELL_ITEMS = 3;
const SCROLL_DEFAULT_HOUR = 7;
const SCROLL_LATEST_HOUR = 17;
const HOURS = Array.from({ length: 24 }, (_, hour) => hour);
const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
const CREATED_NOTICE_MS = 2200;
const NOW_TICK_MS = 30_000;
/** The short mode labels offered on phones and in the sidebar. */
const NARROW_LABELS: Partial<Record<CalendarMode, string>> = { day: "1d", "3day": "3d" };
/** Below this width (px) the calendar's header has no room for the modes' full labels, and the selector shows their short ones. */
const COMPACT_HEADER_WIDTH = 560;

/** Whether the element is narrower than `width`, followed as it is resized. */
function useNarrowerThan(element: RefObject<HTMLElement | null>, width: number): boolean {
  const [narrower, setNarrower] = useState(false);
  useEffect(() => {
    const target = element.current;
    if (!target || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setNarrower(target.clientWidth > 0 && target.clientWidth < width));
    observer.observe(target);
    return () => observer.disconnect();
  }, [element, width]);
  return narrower;
}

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

/** Where a month item being dragged would land. */
interface MonthDrag {
  readonly id: string;
  readonly day: string | null;
}

const MONTH_KEYS: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };
const HEAD_KEYS: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1 };

function chipText(occurrence: PlannerOccurrence): string {
  return occurrence.icon ? `${occurrence.icon} ${occurrence.title}` : occurrence.title;
}

/** The Calendar: days, a week, a month or a day list of the planner's occurrences. */
export default function CalendarView({ app, state, setState, inSidebar }: ViewProps) {
  const version = useVaultVersion(app);
  const phone = useUiState(uiStore, (ui) => ui.mobileLayout);
  const narrow = phone || inSidebar;
  const hourHeight = phone ? PHONE_HOUR_HEIGHT : HOUR_HEIGHT;
  const { mode, date } = calendarStateOf(state, narrow);
  const showHabits = typeof state.habits === "boolean" ? state.habits : mode !== "month";
  const showInbox = !phone && state.inbox !== false;
  const today = todayText(new Date());
  const range = viewRange(mode, date);
  const occurrencesOf = useMemo(() => createOccurrenceCache(), [app]);
  // The notes' sources change only with the vault: a step to another range reuses them.
  const sources = useMemo(() => plannerSources(app), [app, version]);
  const shownSources = useMemo(() => (showHabits ? sources : sources.filter((source) => !source.habit)), [sources, showHabits]);
  // Hidden habits are never expanded.
  const occurrences = useMemo(() => occurrencesOf(shownSources, range), [occurrencesOf, shownSources, range.start, range.end]);
  const index = useMemo(() => acquireTaskIndex(app), [app]);
  useEffect(() => () => releaseTaskIndex(app), [app]);
  const tasks = useTaskItems(index);
  const days = daysOf(range.start, range.end);
  const grid = useRef<HTMLDivElement | null>(null);
  const root = useRef<HTMLDivElement | null>(null);
  const compactHeader = useNarrowerThan(root, COMPACT_HEADER_WIDTH);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [monthDrag, setMonthDrag] = useState<MonthDrag | null>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [focusId, setFocusId] = useState<string | null>(null);
  // The day cell or day header that holds the keyboard focus (and should get it back after a step).
  const [focusDay, setFocusDay] = useState<{ day: string; take: boolean } | null>(null);
  const swallowClick = useRef(false);
  const actions = useRef<ItemActions>(null!);
  const finishedDraft = useRef<Draft | null>(null);
  const shown = useMemo(
    () =>
      preview === null
        ? occurrences
        : occurrences.map((occurrence) => (occurrence.id === preview.id ? { ...occurrence, start: preview.start, end: preview.end } : occurrence)),
    [occurrences, preview],
  );

  const byDay = useMemo(() => occurrencesByDay(shown, days), [shown, range.start, range.end]);
  // A changed vault shows where the notes now put their items.
  useEffect(() => setPreview(null), [version]);
  useEffect(() => {
    if (focusId === null) return;
    const block = root.current?.querySelector<HTMLElement>(`[data-occurrence="${CSS.escape(focusId)}"]`);
    if (block && document.activeElement !== block) block.focus();
  });
  useEffect(() => {
    if (focusDay === null || !focusDay.take) return;
    const target = root.current?.querySelector<HTMLElement>(`[data-day="${CSS.escape(focusDay.day)}"]`);
    if (target && document.activeElement !== target) target.focus();
  });

  useEffect(() => {
    if (!grid.current) return;
    const showsToday = days.includes(today);
    const hour = showsToday ? Math.min(Math.max(new Date().getHours() - 2, 0), SCROLL_LATEST_HOUR) : SCROLL_DEFAULT_HOUR;
    grid.current.scrollTop = hour * hourHeight;
    // Only a new range scrolls; edits to its items keep the place.
  }, [mode, range.start]);

  const go = (next: string, nextMode: CalendarMode = mode) => setState({ mode: nextMode, date: next });
  // A sideways swipe steps the range, unless the finger was dragging an item.
  const swipe = useRef<{ x: number; y: number } | null>(null);
  const onTouchStart = (event: TouchEvent<HTMLDivElement>) => {
    const touch = event.touches[0];
    swipe.current = event.touches.length === 1 && touch ? { x: touch.clientX, y: touch.clientY } : null;
  };
  const onTouchEnd = (event: TouchEvent<HTMLDivElement>) => {
    const from = swipe.current;
    const touch = event.changedTouches[0];
    swipe.current = null;
    if (from === null || !touch || preview !== null || monthDrag !== null || swallowClick.current) return;
    const dx = touch.clientX - from.x;
    if (Math.abs(dx) > SWIPE_MIN_PX && Math.abs(touch.clientY - from.y) < SWIPE_MAX_DRIFT_PX) go(stepDate(mode, date, dx < 0 ? 1 : -1));
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    if (target.tagName === "INPUT" || target.tagName === "SELECT") return;
    if (event.key === "t" && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      if (!days.includes(today) || (mode === "month" && date.slice(0, 7) !== today.slice(0, 7))) go(today);
      setFocusDay({ day: today, take: focusDay !== null });
    }
  };
  const openItem = (occurrence: PlannerOccurrence, anchor: HTMLElement) => {
    if (swallowClick.current) return;
    openItemPopover(app, occurrence, anchor, "calendar");
  };

  /** Moves the keyboard to another day: a step of the shown range when the day lies outside it. */
  const walkTo = (day: string, inside: (day: string) => boolean, step: 1 | -1) => {
    if (!inside(day)) go(mode === "month" ? day : stepDate(mode, date, step));
    setFocusDay({ day, take: true });
  };
  const onMonthKey = (event: KeyboardEvent<HTMLButtonElement>, day: string) => {
    const by = MONTH_KEYS[event.key];
    if (by === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    event.stopPropagation();
    walkTo(addDays(day, by), (next) => next.slice(0, 7) === date.slice(0, 7), by > 0 ? 1 : -1);
  };
  const onHeadKey = (event: KeyboardEvent<HTMLButtonElement>, day: string) => {
    const by = HEAD_KEYS[event.key];
    if (by === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    event.stopPropagation();
    walkTo(addDays(day, by), (next) => days.includes(next), by > 0 ? 1 : -1);
  };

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
  // The note as the view showed it when a drag began is what the drop is
  // checked against: the index's record, taken at once, so a write that lands
  // while the drag goes on is never mistaken for the starting point.
  const mtimeOf = (path: string) => Promise.resolve(app.vault.getNote(path)?.mtimeMs);
  const swallowNextClick = () => {
    swallowClick.current = true;
    setTimeout(() => (swallowClick.current = false), 0);
  };

  const beginBlockDrag = (event: Press<HTMLElement>, occurrence: PlannerOccurrence, resize: boolean) => {
    if (occurrence.allDay) return;
    const column = event.currentTarget.closest<HTMLElement>(".crpl-grid__column");
    const columnWidth = column?.getBoundingClientRect().width || 1;
    // Days are counted from the column the block was grabbed in: a block that
    // began before the first shown day sits in a column other than its start's.
    const columnIndex = Math.max(0, days.indexOf(column?.dataset.column ?? occurrence.start.slice(0, 10)));
    const mtime = mtimeOf(occurrence.path);
    let range: ScheduleRange | null = null;
    const started = followDrag(event, {
      move(dx, dy) {
        const minutes = (dy / hourHeight) * 60;
        const dayShift = Math.min(Math.max(Math.round(dx / columnWidth), -columnIndex), days.length - 1 - columnIndex);
        range = resize ? resizedRange(occurrence, minutes) : movedRange(occurrence, dayShift, minutes);
        setPreview({ id: occurrence.id, start: range.start, end: range.end! });
      },
      end(dropped) {
        if (range === null) return;
        swallowNextClick();
        if (!dropped || (range.start === occurrence.start && range.end === occurrence.end)) setPreview(null);
        else void commitMove(occurrence, range, mtime);
      },
    });
    if (started) event.stopPropagation();
  };

  const beginMonthDrag = (event: Press<HTMLElement>, occurrence: PlannerOccurrence) => {
    const mtime = mtimeOf(occurrence.path);
    let target: string | null = null;
    followDrag(event, {
      move(_dx, _dy, x, y) {
        const cell = document.elementFromPoint(x, y)?.closest<HTMLElement>(".crpl-month__cell[data-cell]");
        target = cell?.dataset.cell ?? null;
        setMonthDrag({ id: occurrence.id, day: target });
      },
      end(dropped) {
        setMonthDrag(null);
        if (!dropped) return;
        swallowNextClick();
        if (target === null || target === occurrence.start.slice(0, 10)) return;
        const moved = monthMovedRange(occurrence, target);
        setPreview({ id: occurrence.id, start: moved.start, end: moved.end ?? moved.start });
        void commitMove(occurrence, moved, mtime);
      },
    });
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

  /** Alt+Left or Alt+Right moves a chip's item a day (timed ones keep their time), Alt+Up or Alt+Down a timed one 15 minutes. */
  const onChipKeyDown = (event: KeyboardEvent<HTMLElement>, occurrence: PlannerOccurrence) => {
    if (!event.altKey || event.ctrlKey || event.metaKey) return;
    const sideways = HEAD_KEYS[event.key];
    const vertical = event.key === "ArrowDown" ? 15 : event.key === "ArrowUp" ? -15 : undefined;
    if (sideways === undefined && (vertical === undefined || occurrence.allDay)) return;
    event.preventDefault();
    event.stopPropagation();
    const day = occurrence.start.slice(0, 10);
    const range = sideways !== undefined ? monthMovedRange(occurrence, addDays(day, sideways)) : movedRange(occurrence, 0, vertical!);
    if (range.start === occurrence.start) return;
    setPreview({ id: occurrence.id, start: range.start, end: range.end ?? range.start });
    setFocusId(occurrence.id.slice(0, occurrence.id.length - occurrence.start.length) + range.start);
    // The day list shows one day: it follows the item to its new day.
    if (mode === "list" && range.start.slice(0, 10) !== date) go(range.start.slice(0, 10));
    void commitMove(occurrence, range);
  };

  const beginSelect = (event: Press<HTMLDivElement>, day: string) => {
    if (event.button !== 0 || event.pointerType === "touch" || event.target !== event.currentTarget) return;
    const top = event.currentTarget.getBoundingClientRect().top;
    const minuteAt = (clientY: number) => ((clientY - top) / hourHeight) * 60;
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

  /** Lets a task from a list be dropped here, scheduled at the range the drop point gives. */
  const taskDrop = (rangeAt: (event: DragEvent<HTMLElement>) => ScheduleRange) => ({
    onDragOver(event: DragEvent<HTMLElement>) {
      if (!carriesTask(event.dataTransfer)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
      event.currentTarget.classList.add("is-drop-target");
    },
    onDragLeave(event: DragEvent<HTMLElement>) {
      if (!event.currentTarget.contains(event.relatedTarget as Node | null)) event.currentTarget.classList.remove("is-drop-target");
    },
    onDrop(event: DragEvent<HTMLElement>) {
      event.currentTarget.classList.remove("is-drop-target");
      if (!carriesTask(event.dataTransfer)) return;
      event.preventDefault();
      void scheduleDroppedTask(app, event.dataTransfer.getData(TASK_DRAG_TYPE), rangeAt(event));
    },
  });
  const dayDrop = (day: string) => taskDrop(() => ({ start: day }));

  // A previewed block drags and moves from where its note puts it.
  const originalOf = (occurrence: PlannerOccurrence) => occurrences.find((entry) => entry.id === occurrence.id) ?? occurrence;
  const modes = narrow ? CALENDAR_MODES.filter((entry) => ["day", "3day", "week", "month", "list"].includes(entry.mode)) : CALENDAR_MODES.filter((entry) => entry.mode !== "list");
  const modeLabel = (entry: (typeof CALENDAR_MODES)[number]) => (narrow ? (NARROW_LABELS[entry.mode] ?? entry.label) : compactHeader ? entry.short : entry.label);
  const title = mode === "day" || mode === "list" ? dayLabel(date) : rangeTitle(mode, range, date);
  const stepWord = mode === "month" ? "month" : "days";
  const keyDay = focusDay !== null && days.includes(focusDay.day) ? focusDay.day : days.includes(date) ? date : days[0];

  // Chips and blocks are drawn again only when their own item changes: they reach the view's handlers through this ref.
  actions.current = {
    chipDown: (event, occurrence) => beginMonthDrag(event, originalOf(occurrence)),
    open: (event, occurrence) => openItem(originalOf(occurrence), event.currentTarget),
    blockDown: (event, occurrence, resize) => beginBlockDrag(event, originalOf(occurrence), resize),
    blockKey: (event, occurrence) => onBlockKeyDown(event, originalOf(occurrence)),
    chipKey: (event, occurrence) => onChipKeyDown(event, originalOf(occurrence)),
    blur: () => setFocusId(null),
  };
  const chip = (occurrence: PlannerOccurrence, withTime: boolean) => (
    <Chip key={occurrence.id} occurrence={occurrence} withTime={withTime} moving={monthDrag?.id === occurrence.id} draggable={mode === "month"} actions={actions} />
  );

  return (
    <div ref={root} className={cx("crpl", "crpl-calendar", narrow && "is-phone")} onKeyDown={onKeyDown} onTouchStart={onTouchStart} onTouchEnd={onTouchEnd} tabIndex={-1}>
      <header className="crpl-calendar__head">
        <Button size="sm" aria-label="Go to today" onClick={() => go(today)}>
          Today
        </Button>
        <IconButton icon="chevron-left" aria-label={`Previous ${stepWord}`} onClick={() => go(stepDate(mode, date, -1))} />
        <IconButton icon="chevron-right" aria-label={`Next ${stepWord}`} onClick={() => go(stepDate(mode, date, 1))} />
        <div className="crpl-calendar__titles">
          <h2 className="crpl-calendar__title cr-display">{title}</h2>
          {(mode === "day" || mode === "list") && !phone ? <p className="crpl-calendar__subtitle">{rangeTitle("month", range, date)}</p> : null}
        </div>
        <Select size="sm" aria-label="Calendar view" value={mode} options={modes.map((entry) => ({ value: entry.mode, label: modeLabel(entry) }))} onChange={(value) => go(date, value as CalendarMode)} />
        <Button size="sm" variant={showHabits ? "secondary" : "ghost"} aria-label="Show habits" aria-pressed={showHabits} onClick={() => setState({ habits: !showHabits })}>
          <span aria-hidden="true">🔥</span> Habits
        </Button>
        {phone ? null : <IconButton icon="sidebar-right" aria-label="Inbox panel" aria-pressed={showInbox} onClick={() => setState({ inbox: !showInbox })} />}
      </header>
      <div className="crpl-calendar__body">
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
                const items = [...(byDay.get(day) ?? [])].sort((a, b) => Number(a.kind === "habit") - Number(b.kind === "habit"));
                const outside = day.slice(0, 7) !== date.slice(0, 7);
                return (
                  <div
                    key={day}
                    role="gridcell"
                    data-cell={day}
                    className={cx("crpl-month__cell", outside && "is-outside", day === today && "is-today", monthDrag?.day === day && "is-drop-target")}
                    {...dayDrop(day)}
                  >
                    <button
                      type="button"
                      data-day={day}
                      tabIndex={day === keyDay ? 0 : -1}
                      className="crpl-month__day"
                      aria-label={`${dayLabel(day)}${day === today ? ", today" : ""}, ${items.length} items. Open this day`}
                      onClick={() => go(day, phone ? "list" : "day")}
                      onKeyDown={(event) => onMonthKey(event, day)}
                      onFocus={() => setFocusDay({ day, take: false })}
                    >
                      {Number(day.slice(8, 10))}
                    </button>
                    {items.slice(0, MONTH_CELL_ITEMS).map((occurrence) => chip(occurrence, false))}
                    {items.length > MONTH_CELL_ITEMS ? <span className="crpl-month__more">{`+${items.length - MONTH_CELL_ITEMS} more`}</span> : null}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
      ) : mode === "list" ? (
        <div className="crpl-list" {...dayDrop(date)}>
          {(byDay.get(date) ?? []).length === 0 ? (
            <p className="crpl-card__empty">
              <span aria-hidden="true">🌿</span> Nothing planned. Enjoy the free time.
            </p>
          ) : (
            (byDay.get(date) ?? []).map((occurrence) => chip(occurrence, true))
          )}
        </div>
      ) : (
        <div className="crpl-grid" style={{ ["--crpl-days" as string]: days.length, ["--crpl-hour" as string]: `${hourHeight}px` }}>
          <div className="crpl-grid__heads">
            <span />
            {days.map((day) => (
              <button
                key={day}
                type="button"
                data-day={day}
                tabIndex={day === keyDay ? 0 : -1}
                className={cx("crpl-grid__dayhead", day === today && "is-today")}
                aria-label={`${dayLabel(day)}${day === today ? ", today" : ""}`}
                onClick={() => go(day, phone ? "list" : "day")}
                onKeyDown={(event) => onHeadKey(event, day)}
                onFocus={() => setFocusDay({ day, take: false })}
              >
                {shortDay(day)}
              </button>
            ))}
          </div>
          <div className="crpl-grid__allday">
            <span className="crpl-grid__hourlabel">all day</span>
            {days.map((day) => (
              <div key={day} className="crpl-grid__alldaycell" {...dayDrop(day)}>
                {(byDay.get(day) ?? [])
                  .filter((occurrence) => occurrence.allDay)
                  .map((occurrence) => chip(occurrence, false))}
              </div>
            ))}
          </div>
          <div className="crpl-grid__scroll" ref={grid}>
            <div className="crpl-grid__body" style={{ height: 24 * hourHeight }}>
              <div className="crpl-grid__hours">
                {HOURS.map((hour) => (
                  <span key={hour} className="crpl-grid__hourlabel" style={{ top: hour * hourHeight }}>
                    {`${hour}:00`}
                  </span>
                ))}
              </div>
              {days.map((day) => (
                <div
                  key={day}
                  data-column={day}
                  className={cx("crpl-grid__column", day === today && "is-today")}
                  {...pressHandlers<HTMLDivElement>((event) => beginSelect(event, day))}
                  {...taskDrop((event) => gridDropRange(day, ((event.clientY - event.currentTarget.getBoundingClientRect().top) / hourHeight) * 60))}
                >
                  {dayTimelineLayout(byDay.get(day) ?? [], day).map((entry) => (
                    <Block
                      key={entry.occurrence.id}
                      occurrence={entry.occurrence}
                      top={(entry.top / 60) * hourHeight}
                      height={Math.max(MIN_BLOCK_PX, ((entry.bottom - entry.top) / 60) * hourHeight - 1)}
                      column={entry.column}
                      columnCount={entry.columnCount}
                      moving={preview?.id === entry.occurrence.id}
                      actions={actions}
                    />
                  ))}
                  {day === today ? <NowLine hourHeight={hourHeight} /> : null}
                  {draft !== null && draft.day === day ? (
                    <div className="crpl-draft" style={{ top: (minutesOf(draft.start) / 60) * hourHeight, height: Math.max(MIN_BLOCK_PX, ((minuteNumber(draft.end) - minuteNumber(draft.start)) / 60) * hourHeight - 1) }}>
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
        {showInbox ? <CalendarInbox ctx={app} tasks={tasks} day={mode === "month" || mode === "week" ? (days.includes(today) ? today : date) : date} /> : null}
      </div>
    </div>
  );
}

/** The current time across today's column, refreshed every half minute. */
function NowLine({ hourHeight }: { hourHeight: number }) {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), NOW_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return <div className="crpl-now" aria-hidden="true" style={{ top: ((now.getHours() * 60 + now.getMinutes()) / 60) * hourHeight }} />;
}

/** What a chip or block asks of the view, through a ref that stays the same between draws. */
interface ItemActions {
  chipDown(event: Press<HTMLElement>, occurrence: PlannerOccurrence): void;
  open(event: MouseEvent<HTMLElement>, occurrence: PlannerOccurrence): void;
  blockDown(event: Press<HTMLElement>, occurrence: PlannerOccurrence, resize: boolean): void;
  blockKey(event: KeyboardEvent<HTMLElement>, occurrence: PlannerOccurrence): void;
  chipKey(event: KeyboardEvent<HTMLElement>, occurrence: PlannerOccurrence): void;
  blur(): void;
}

interface ChipProps {
  readonly occurrence: PlannerOccurrence;
  readonly withTime: boolean;
  readonly moving: boolean;
  readonly draggable: boolean;
  readonly actions: RefObject<ItemActions>;
}

/** An item as a chip: all-day rows, month cells and the day list. */
const Chip = memo(function Chip({ occurrence, withTime, moving, draggable, actions }: ChipProps) {
  return (
    <button
      type="button"
      data-occurrence={occurrence.id}
      className={cx("crpl-chip", `crpl-chip--${occurrence.kind}`, occurrence.done && "is-complete", moving && "is-moving")}
      aria-label={itemLabel(occurrence)}
      {...(draggable ? pressHandlers<HTMLElement>((event) => actions.current.chipDown(event, occurrence)) : {})}
      onKeyDown={(event) => actions.current.chipKey(event, occurrence)}
      onBlur={() => actions.current.blur()}
      onClick={(event) => actions.current.open(event, occurrence)}
    >
      {withTime ? <span className="crpl-chip__time">{occurrenceTimeText(occurrence)}</span> : null}
      <span className="crpl-chip__title cr-truncate">{chipText(occurrence)}</span>
    </button>
  );
});

interface BlockProps {
  readonly occurrence: PlannerOccurrence;
  readonly top: number;
  readonly height: number;
  readonly column: number;
  readonly columnCount: number;
  readonly moving: boolean;
  readonly actions: RefObject<ItemActions>;
}

/** A timed item on the time grid, moved by a drag or Alt+arrows and resized by its bottom edge. */
const Block = memo(function Block({ occurrence, top, height, column, columnCount, moving, actions }: BlockProps) {
  return (
    <button
      type="button"
      data-occurrence={occurrence.id}
      className={cx("crpl-block", `crpl-chip--${occurrence.kind}`, occurrence.done && "is-complete", moving && "is-moving")}
      aria-label={itemLabel(occurrence)}
      style={{ top, height, left: `${(column / columnCount) * 100}%`, width: `${100 / columnCount}%` }}
      {...pressHandlers<HTMLElement>((event) => actions.current.blockDown(event, occurrence, false))}
      onKeyDown={(event) => actions.current.blockKey(event, occurrence)}
      onBlur={() => actions.current.blur()}
      onClick={(event) => actions.current.open(event, occurrence)}
    >
      <span className="crpl-block__title">{chipText(occurrence)}</span>
      <span className="crpl-block__time">{occurrenceTimeText(occurrence)}</span>
      <span className="crpl-block__resize" aria-hidden="true" {...pressHandlers<HTMLElement>((event) => actions.current.blockDown(event, occurrence, true))} />
    </button>
  );
});
