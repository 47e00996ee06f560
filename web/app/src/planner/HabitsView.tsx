import {
  addHabit,
  describeHabitRepeat,
  habitRepeatToText,
  habitsOf,
  isHabitTracker,
  parseDatabaseDefinition,
  parseHabitRepeat,
  RECURRENCE_PRESETS,
  setHabitRepeat,
  streakLabel,
  todayText,
  toggleHabitDay,
  uiStore,
  useVaultVersion,
  type HabitEntry,
  type SessionContext,
  type ViewProps,
} from "@corvane/core";
import { Button, cx, EmptyState, Select, TextField, type SelectOption } from "@corvane/ui";
import { useEffect, useMemo, useState, type FormEvent } from "react";
import { useUiState } from "../palette/useUiState";
import { createTrackerInNewFolder } from "./habitTrackerFolder";
import { HabitGrid } from "./HabitGrid";
import "./habits.css";

/** Weeks of check-ins the grid shows; fewer where space is short. */
const GRID_WEEKS = 10;
const NARROW_GRID_WEEKS = 6;
/** The date is looked at again this often, so the view turns over at midnight. */
const CLOCK_TICK_MS = 60_000;
const DAILY = "daily";

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function useToday(): string {
  const [today, setToday] = useState(() => todayText(new Date()));
  useEffect(() => {
    const timer = setInterval(() => setToday(todayText(new Date())), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return today;
}

function repeatOptions(habit?: HabitEntry): SelectOption[] {
  const options: SelectOption[] = RECURRENCE_PRESETS.map((preset) => ({ value: preset.value, label: preset.label }));
  if (habit) {
    const own = habitRepeatToText(habit.recurrence);
    if (!options.some((option) => option.value === own)) options.unshift({ value: own, label: describeHabitRepeat(habit.recurrence) });
  }
  return options;
}

/** Today's check-ins the user just made, shown before the note says so. */
type PendingCheckIns = ReadonlyMap<string, boolean>;

/** The Habits view: a tracker's habits with today's check-in, streaks and the grid of the last weeks. */
export default function HabitsView({ app, state, setState, inSidebar }: ViewProps) {
  const version = useVaultVersion(app);
  const today = useToday();
  const phone = useUiState(uiStore, (ui) => ui.mobileLayout);
  const [pending, setPending] = useState<PendingCheckIns>(() => new Map());
  const [creating, setCreating] = useState(false);

  const trackers = useMemo(() => app.vault.allNotes().filter(isHabitTracker), [app.vault, version]);
  const tracker = trackers.find((note) => note.path === state.file) ?? trackers[0];
  const def = useMemo(() => (tracker ? parseDatabaseDefinition(tracker).def : null), [tracker]);
  const habits = useMemo(() => (def ? habitsOf(def, app.vault.allNotes(), today) : []), [def, app.vault, version, today]);

  if (!tracker || !def) {
    const create = async () => {
      setCreating(true);
      try {
        const path = await createTrackerInNewFolder(app.vault);
        setState({ file: path });
      } catch (error) {
        app.notices.show(`Could not create the habit tracker: ${messageOf(error)}`, { kind: "error" });
      } finally {
        setCreating(false);
      }
    };
    return (
      <div className={cx("crhb", inSidebar && "crhb--sidebar")}>
        <EmptyState
          className="crhb-empty"
          icon="check-circle"
          title="No habit tracker yet"
          description="A habit tracker is a folder of notes, one per habit. Check-ins are stored as a plain list of dates in each habit note."
          action={
            <Button variant="primary" loading={creating} onClick={() => void create()}>
              Create habit tracker
            </Button>
          }
        />
      </div>
    );
  }

  const doneOf = (habit: HabitEntry) => pending.get(habit.path) ?? habit.stats.doneToday;
  const doneToday = habits.filter((habit) => doneOf(habit)).length;
  const dueToday = habits.filter((habit) => habit.stats.dueToday).length;
  const weeks = inSidebar || phone ? NARROW_GRID_WEEKS : GRID_WEEKS;

  const checkIn = async (habit: HabitEntry) => {
    const next = !doneOf(habit);
    setPending((current) => new Map(current).set(habit.path, next));
    try {
      await toggleHabitDay(app.vault, habit.path, today, next);
    } catch (error) {
      app.notices.show(`Could not update "${habit.name}": ${messageOf(error)}`, { kind: "error" });
    } finally {
      setPending((current) => {
        const copy = new Map(current);
        copy.delete(habit.path);
        return copy;
      });
    }
  };
  const toggleDay = async (habit: HabitEntry, date: string) => {
    try {
      await toggleHabitDay(app.vault, habit.path, date);
    } catch (error) {
      app.notices.show(`Could not update "${habit.name}": ${messageOf(error)}`, { kind: "error" });
    }
  };
  const changeRepeat = async (habit: HabitEntry, value: string) => {
    try {
      await setHabitRepeat(app.vault, habit.path, parseHabitRepeat(value).recurrence);
    } catch (error) {
      app.notices.show(`Could not change how often "${habit.name}" repeats: ${messageOf(error)}`, { kind: "error" });
    }
  };

  return (
    <div className={cx("crhb", inSidebar && "crhb--sidebar")}>
      <header className="crhb-head">
        <div className="crhb-head__text">
          <h2 className="crhb-head__title cr-display">{tracker.title || tracker.stem}</h2>
          {inSidebar ? null : (
            <p className="crhb-head__summary">{habits.length === 0 ? "Add your first habit below." : `${doneToday} of ${dueToday} due today done`}</p>
          )}
        </div>
        <div className="crhb-head__actions">
          {trackers.length > 1 ? (
            <Select
              aria-label="Habit tracker"
              size="sm"
              value={tracker.path}
              options={trackers.map((note) => ({ value: note.path, label: note.title || note.stem }))}
              onChange={(path) => setState({ file: path })}
            />
          ) : null}
          <Button size="sm" icon="database" onClick={() => app.workspace.openView({ type: "database", state: { file: tracker.path } })}>
            Open as database
          </Button>
        </div>
      </header>
      <ul className="crhb-list">
        {habits.map((habit) => (
          <HabitRow
            key={habit.path}
            app={app}
            habit={habit}
            done={doneOf(habit)}
            today={today}
            weeks={weeks}
            onCheckIn={() => void checkIn(habit)}
            onToggleDay={(date) => void toggleDay(habit, date)}
            onRepeat={(value) => void changeRepeat(habit, value)}
          />
        ))}
      </ul>
      <AddHabitForm app={app} onAdd={(name, repeat) => addHabit(app.vault, def, { name, recurrence: parseHabitRepeat(repeat).recurrence })} />
    </div>
  );
}

interface HabitRowProps {
  readonly app: SessionContext;
  readonly habit: HabitEntry;
  readonly done: boolean;
  readonly today: string;
  readonly weeks: number;
  readonly onCheckIn: () => void;
  readonly onToggleDay: (date: string) => void;
  readonly onRepeat: (value: string) => void;
}

function progressText(habit: HabitEntry, done: boolean): string {
  if (habit.recurrence.kind === "weekly") return `${habit.stats.weekCount} of ${habit.stats.weekTarget} this week`;
  if (done) return "Done today";
  return habit.stats.dueToday ? "Due today" : "Not due today";
}

function HabitRow({ app, habit, done, today, weeks, onCheckIn, onToggleDay, onRepeat }: HabitRowProps) {
  const { current, best, unit } = habit.stats;
  const label = streakLabel(current, unit);
  return (
    <li className={cx("crhb-habit", done && "is-done")}>
      <div className="crhb-habit__main">
        <button
          type="button"
          className={cx("crhb-check", done && "is-on")}
          aria-pressed={done}
          aria-label={`${habit.name}: ${done ? "checked in today" : "check in today"}`}
          onClick={onCheckIn}
        >
          <span aria-hidden="true">{done ? "✓" : ""}</span>
        </button>
        <div className="crhb-habit__body">
          <div className="crhb-habit__top">
            <button type="button" className="crhb-habit__name cr-truncate" onClick={() => app.workspace.openFile(habit.path)}>
              {habit.name}
            </button>
            <Select size="sm" aria-label={`How often ${habit.name} repeats`} value={habitRepeatToText(habit.recurrence)} options={repeatOptions(habit)} onChange={onRepeat} />
          </div>
          <div className="crhb-habit__stats">
            <span>
              Current streak:{" "}
              {current > 0 ? (
                <>
                  <strong>{current}</strong>
                  {label.slice(String(current).length)}
                </>
              ) : (
                label
              )}
            </span>
            <span>Best {best}</span>
            <span className={cx("crhb-habit__progress", habit.stats.dueToday && !done && "is-due")}>{progressText(habit, done)}</span>
          </div>
          {habit.warning ? <p className="crhb-habit__warning">{habit.warning}</p> : null}
        </div>
      </div>
      <HabitGrid name={habit.name} recurrence={habit.recurrence} log={habit.log} today={today} weeks={weeks} onToggle={onToggleDay} />
    </li>
  );
}

function AddHabitForm({ app, onAdd }: { app: SessionContext; onAdd: (name: string, repeat: string) => Promise<string> }) {
  const [name, setName] = useState("");
  const [repeat, setRepeat] = useState(DAILY);
  const [busy, setBusy] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === "" || busy) return;
    setBusy(true);
    try {
      await onAdd(trimmed, repeat);
      setName("");
    } catch (error) {
      app.notices.show(`Could not add "${trimmed}": ${messageOf(error)}`, { kind: "error" });
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="crhb-add" onSubmit={(event) => void submit(event)}>
      <TextField label="New habit" placeholder="e.g. Read 20 pages" value={name} onChange={(event) => setName(event.target.value)} wrapperClassName="crhb-add__name" />
      <label className="crhb-add__repeat">
        <span className="cr-label">How often</span>
        <Select aria-label="How often" value={repeat} options={repeatOptions()} onChange={setRepeat} />
      </label>
      <Button type="submit" variant="primary" disabled={name.trim() === ""} loading={busy}>
        Add habit
      </Button>
    </form>
  );
}
