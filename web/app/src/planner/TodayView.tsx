import {
  classifyPlannerNote,
  groupUpcoming,
  habitSchedule,
  habitStats,
  meetingUrlOf,
  openExternalWithNotice,
  plannerOccurrences,
  todayText,
  uiStore,
  useVaultVersion,
  type PlannerOccurrence,
  type TaskItem,
  type ViewProps,
} from "@corvane/core";
import { Button, cx } from "@corvane/ui";
import { useEffect, useMemo, useState, type DragEvent, type FormEvent } from "react";
import { useUiState } from "../palette/useUiState";
import { createEvent, toggleOccurrenceDone, toggleTaskItem } from "./plannerActions";
import { plannerSources } from "./plannerSources";
import { daySummary, dayLabel, greeting, occurrenceTimeText, timeText } from "./plannerTexts";
import { InboxRows, undatedTaskNotes } from "./CalendarInbox";
import { carriesTask, scheduleDroppedTask, TASK_DRAG_TYPE, timelineDropRange } from "./taskDrag";
import { acquireTaskIndex, releaseTaskIndex, useTaskItems } from "./taskIndex";
import { displayTaskText } from "./taskTexts";
import "./plannerChips.css";
import "./today.css";

/** How often the current time is looked at again. */
const NOW_TICK_MS = 30_000;
const FIRST_HOUR = 8;
const LAST_HOUR = 20;
const MAX_DUE = 50;
const MAX_INBOX = 30;
const LAST_START_HOUR = 23;

function pad(value: number): string {
  return String(value).padStart(2, "0");
}

function useNow(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), NOW_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function hourOf(dateTime: string): number {
  return Number(dateTime.slice(11, 13));
}

/** The Today page: a greeting, today's timeline, what is due, today's habits and the inbox. */
export default function TodayView({ app }: ViewProps) {
  const version = useVaultVersion(app);
  const now = useNow();
  const today = todayText(now);
  const phone = useUiState(uiStore, (ui) => ui.mobileLayout);
  const index = useMemo(() => acquireTaskIndex(app), [app]);
  useEffect(() => () => releaseTaskIndex(app), [app]);
  const tasks = useTaskItems(index);
  const [ticked, setTicked] = useState<ReadonlyMap<string, TaskItem>>(() => new Map());

  const occurrences = useMemo(() => plannerOccurrences(plannerSources(app), { start: today, end: today }), [app, version, today]);
  const timeline = occurrences.filter((occurrence) => occurrence.kind !== "habit");
  const habits = occurrences.filter((occurrence) => occurrence.kind === "habit");

  const due = useMemo(() => {
    const isEventNote = (item: TaskItem) => {
      if (item.kind !== "note") return false;
      const note = app.vault.getNote(item.path);
      return note !== undefined && classifyPlannerNote({ frontmatter: note.frontmatter, tags: note.tags }) === "event";
    };
    const grouped = groupUpcoming(tasks.filter((item) => !isEventNote(item)), today, 1);
    const listed = [...grouped.overdue, ...(grouped.days[0]?.items ?? [])];
    const present = new Set(listed.map((item) => item.id));
    for (const item of ticked.values()) if (!present.has(item.id)) listed.push(item);
    return listed.slice(0, MAX_DUE);
  }, [app, tasks, today, ticked, version]);
  const inbox = useMemo(() => undatedTaskNotes(tasks, MAX_INBOX), [tasks]);
  const bodyLinks = useBodyMeetingLinks(app, timeline, version);

  const events = timeline.filter((occurrence) => occurrence.kind === "event").length;
  const hello = greeting(now.getHours());
  const openCalendar = app.commands.get("planner:open-calendar");

  const tickTask = async (item: TaskItem) => {
    const next = !ticked.has(item.id);
    setTicked((current) => {
      const copy = new Map(current);
      if (next) copy.set(item.id, item);
      else copy.delete(item.id);
      return copy;
    });
    const ok = await toggleTaskItem(app, item, next);
    if (!ok) {
      setTicked((current) => {
        const copy = new Map(current);
        if (next) copy.delete(item.id);
        else copy.set(item.id, item);
        return copy;
      });
    }
    void index.refresh();
  };

  return (
    <div className={cx("crpl", "crpl-today", phone && "is-phone")}>
      <header className="crpl-today__hero">
        <p className="crpl-today__date">{`${dayLabel(today)}, ${today.slice(0, 4)}`}</p>
        <h2 className="crpl-today__greeting cr-display">
          <span aria-hidden="true">{hello.emoji}</span> {hello.text}
        </h2>
        <p className="crpl-today__summary">{daySummary(events, due.length, habits.length)}</p>
        {openCalendar ? (
          <Button size="sm" icon="calendar" onClick={() => void app.commands.run("planner:open-calendar")}>
            Open calendar
          </Button>
        ) : null}
      </header>
      <div className="crpl-today__cards">
        <section className="crpl-card crpl-card--timeline" aria-label="Timeline">
          <h3 className="crpl-card__title">
            <span aria-hidden="true">🕘</span> Timeline
          </h3>
          <Timeline
            occurrences={timeline}
            now={now}
            today={today}
            meetingUrl={(occurrence) => occurrence.meetingUrl ?? bodyLinks.get(occurrence.path) ?? null}
            onJoin={(url) => void openExternalWithNotice(url, app.notices)}
            onDrop={(value, hour) => void scheduleDroppedTask(app, value, timelineDropRange(today, hour))}
          />
          {phone ? null : <QuickEvent onAdd={(title, time) => createEvent(app, title, quickRange(today, time))} />}
        </section>
        <div className="crpl-today__side">
          <section className="crpl-card" aria-label="Due & overdue">
            <h3 className="crpl-card__title">
              <span aria-hidden="true">📌</span> Due &amp; overdue
            </h3>
            {due.length === 0 ? (
            <p className="crpl-card__empty">
              <span aria-hidden="true">🎉</span> Nothing due. You are all caught up.
            </p>
          ) : (
            <ul className="crpl-due">
              {due.map((item) => {
                const text = item.kind === "checkbox" ? displayTaskText(item.text) : item.text;
                const overdue = (item.due ?? item.scheduled?.start ?? today).slice(0, 10) < today;
                return (
                  <li key={item.id} className={cx("crpl-due__item", ticked.has(item.id) && "is-complete")}>
                    {item.toggleable ? (
                      <input type="checkbox" className="cr-checkbox" aria-label={`Done: ${text}`} checked={ticked.has(item.id)} onChange={() => void tickTask(item)} />
                    ) : null}
                    <button type="button" className="crpl-due__text" onClick={() => app.workspace.openFile(item.path, { line: item.line })}>
                      {text}
                    </button>
                    {item.priority ? <span className={`crpl-flag crpl-flag--${item.priority.toLowerCase()}`}>{item.priority}</span> : null}
                    {overdue ? <span className="crpl-due__overdue">Overdue</span> : null}
                  </li>
                );
              })}
            </ul>
          )}
          </section>
          <section className="crpl-card" aria-label="Habits today">
            <h3 className="crpl-card__title">
              <span aria-hidden="true">🔥</span> Habits today
            </h3>
            {habits.length === 0 ? (
            <p className="crpl-card__empty">
              <span aria-hidden="true">🌱</span> No habits due today. A good day to start one.
            </p>
          ) : (
            <div className="crpl-habits">
              {habits.map((occurrence) => {
                const note = app.vault.getNote(occurrence.path);
                const schedule = note ? habitSchedule(note.frontmatter) : null;
                const streak = schedule ? habitStats(schedule.recurrence, schedule.log, today).current : 0;
                return (
                  <button
                    key={occurrence.id}
                    type="button"
                    aria-pressed={occurrence.done === true}
                    className={cx("crpl-habit", occurrence.done && "is-on")}
                    onClick={() => void toggleOccurrenceDone(app, occurrence, !occurrence.done)}
                  >
                    <span className="crpl-habit__title">{occurrence.icon ? `${occurrence.icon} ${occurrence.title}` : occurrence.title}</span>
                    <span className="crpl-habit__streak">{`🔥 ${streak}`}</span>
                  </button>
                );
              })}
            </div>
          )}
          </section>
          <section className="crpl-card" aria-label="Inbox">
            <h3 className="crpl-card__title">
              <span aria-hidden="true">📥</span> Inbox
            </h3>
            {phone ? null : <p className="crpl-card__hint">Drag onto the timeline to plan</p>}
            {inbox.length === 0 ? (
            <p className="crpl-card__empty">
              <span aria-hidden="true">📭</span> Inbox zero. Nice work.
            </p>
          ) : (
            <InboxRows ctx={app} items={inbox} day={today} />
          )}
          </section>
        </div>
      </div>
    </div>
  );
}

function quickRange(today: string, time: string): { start: string; end?: string } {
  if (time === "") return { start: today };
  const hour = Number(time.slice(0, 2));
  const endHour = Math.min(hour + 1, LAST_START_HOUR);
  return { start: `${today}T${time}`, end: `${today}T${pad(endHour)}:${time.slice(3, 5)}` };
}

interface TimelineProps {
  readonly occurrences: PlannerOccurrence[];
  readonly now: Date;
  readonly today: string;
  readonly meetingUrl: (occurrence: PlannerOccurrence) => string | null;
  readonly onJoin: (url: string) => void;
  readonly onDrop: (value: string, hour: number) => void;
}

function Timeline({ occurrences, now, today, meetingUrl, onJoin, onDrop }: TimelineProps) {
  const [dropHour, setDropHour] = useState<number | null>(null);
  const allDay = occurrences.filter((occurrence) => occurrence.allDay);
  const timed = occurrences.filter((occurrence) => !occurrence.allDay);
  const current = now.getHours();
  const startsToday = timed.map((occurrence) => (occurrence.start.slice(0, 10) < today ? 0 : hourOf(occurrence.start)));
  const first = Math.min(FIRST_HOUR, current, ...startsToday);
  const ends = timed.map((occurrence) => (occurrence.end.slice(0, 10) > today ? 24 : hourOf(occurrence.end) + (occurrence.end.slice(14, 16) === "00" ? 0 : 1)));
  const last = Math.max(LAST_HOUR, current + 1, ...ends);
  const hours: number[] = [];
  for (let hour = first; hour < Math.min(last, 24); hour++) hours.push(hour);
  // A row takes the drag on entering as well as on moving over it: the "Plan here" label shown under
  // the pointer is entered anew, and a drop released before the next move over it must still land.
  const acceptDrag = (hour: number) => (event: DragEvent<HTMLElement>) => {
    if (!carriesTask(event.dataTransfer)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    setDropHour(hour);
  };
  const dropProps = (hour: number) => ({
    onDragEnter: acceptDrag(hour),
    onDragOver: acceptDrag(hour),
    onDragLeave(event: DragEvent<HTMLElement>) {
      if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDropHour((shown) => (shown === hour ? null : shown));
    },
    onDrop(event: DragEvent<HTMLElement>) {
      setDropHour(null);
      if (!carriesTask(event.dataTransfer)) return;
      event.preventDefault();
      onDrop(event.dataTransfer.getData(TASK_DRAG_TYPE), hour);
    },
  });
  return (
    <div className="crpl-timeline">
      {occurrences.length === 0 ? (
        <p className="crpl-card__empty">
          <span aria-hidden="true">🌿</span> Nothing planned. Enjoy the free time.
        </p>
      ) : null}
      {allDay.map((occurrence) => (
        <TimelineItem key={occurrence.id} occurrence={occurrence} meetingUrl={meetingUrl(occurrence)} onJoin={onJoin} />
      ))}
      {hours.map((hour, position) => {
        const items = timed.filter((occurrence, index) => (position === 0 ? startsToday[index] <= hour : startsToday[index] === hour));
        return (
          <div key={hour} data-hour={hour} className={cx("crpl-hour", hour < current && "is-past", hour === current && "is-current", dropHour === hour && "is-drop-target")} {...dropProps(hour)}>
            <span className="crpl-hour__label">{`${hour}:00`}</span>
            <div className="crpl-hour__items">
              {items.map((occurrence) => (
                <TimelineItem key={occurrence.id} occurrence={occurrence} meetingUrl={meetingUrl(occurrence)} onJoin={onJoin} />
              ))}
              {dropHour === hour ? <span className="crpl-hour__plan">Plan here</span> : null}
            </div>
          </div>
        );
      })}
    </div>
  );
}

/** Meeting links read from the bodies of notes whose frontmatter names none ("Join: https://…" lines). */
function useBodyMeetingLinks(app: ViewProps["app"], occurrences: readonly PlannerOccurrence[], version: number): ReadonlyMap<string, string> {
  const [links, setLinks] = useState<ReadonlyMap<string, string>>(() => new Map());
  const paths = [...new Set(occurrences.filter((occurrence) => !occurrence.meetingUrl).map((occurrence) => occurrence.path))].sort().join("\n");
  useEffect(() => {
    let live = true;
    const wanted = paths === "" ? [] : paths.split("\n");
    void Promise.all(
      wanted.map((path) =>
        app.vault.readNote(path).then(
          ({ content }) => [path, meetingUrlOf(app.vault.getNote(path)?.frontmatter ?? {}, content)] as const,
          () => [path, null] as const,
        ),
      ),
    ).then((found) => {
      if (!live) return;
      const next = new Map<string, string>();
      for (const [path, url] of found) if (url !== null) next.set(path, url);
      setLinks(next);
    });
    return () => {
      live = false;
    };
  }, [app, paths, version]);
  return links;
}

function TimelineItem({ occurrence, meetingUrl, onJoin }: { occurrence: PlannerOccurrence; meetingUrl: string | null; onJoin: (url: string) => void }) {
  return (
    <div className={cx("crpl-chip", `crpl-chip--${occurrence.kind}`, occurrence.done && "is-complete")}>
      <span className="crpl-chip__time">{occurrence.allDay ? occurrenceTimeText(occurrence) : timeText(occurrence.start)}</span>
      {occurrence.done ? <span aria-label="done">✓</span> : null}
      <span className="crpl-chip__title cr-truncate">{occurrence.icon ? `${occurrence.icon} ${occurrence.title}` : occurrence.title}</span>
      {occurrence.repeating ? <span aria-label="repeats">🔁</span> : null}
      {occurrence.location ? <span className="crpl-chip__place cr-truncate">{`📍 ${occurrence.location}`}</span> : null}
      {occurrence.priority ? <span className="crpl-flag">{occurrence.priority}</span> : null}
      {meetingUrl ? (
        <Button size="sm" variant="ghost" aria-label={`Join ${occurrence.title}`} onClick={() => onJoin(meetingUrl)}>
          Join
        </Button>
      ) : null}
    </div>
  );
}

function QuickEvent({ onAdd }: { onAdd: (title: string, time: string) => Promise<string | null> }) {
  const [title, setTitle] = useState("");
  const [time, setTime] = useState("");
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (title.trim() === "") return;
    if ((await onAdd(title.trim(), time)) !== null) {
      setTitle("");
      setTime("");
    }
  };
  return (
    <form className="crpl-quick" onSubmit={(event) => void submit(event)}>
      <input className="cr-textfield crpl-quick__title" aria-label="Add an event today…" placeholder="Add an event today…" value={title} onChange={(event) => setTitle(event.target.value)} />
      <input className="cr-textfield crpl-quick__time" type="time" step={900} aria-label="Start time (empty for all day)" value={time} onChange={(event) => setTime(event.target.value)} />
      <Button type="submit" size="sm" disabled={title.trim() === ""}>
        Add
      </Button>
    </form>
  );
}
