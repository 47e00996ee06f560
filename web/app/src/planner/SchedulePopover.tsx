import { minuteNumber, minuteText, type ScheduleRange, type SessionContext } from "@corvane/core";
import { Button, Popover, Select } from "@corvane/ui";
import { useState, type FormEvent } from "react";
import { LATEST_START, SNAP_MINUTES } from "./calendarDrag";
import { scheduleOccurrence } from "./plannerActions";
import { showPlannerOverlay } from "./plannerOverlay";
import { dayLabel } from "./plannerTexts";
import "./popovers.css";

/** The lengths offered, in minutes. */
export const SCHEDULE_LENGTHS = [15, 30, 45, 60, 90, 120, 180] as const;
const DEFAULT_LENGTH = 60;
const SCHEDULED_NOTICE_MS = 2000;
const HOUR = 60;

function pad(value: number): string {
  return String(value).padStart(2, "0");
}

/** "45 min", "1 h", "1.5 h". */
export function lengthLabel(minutes: number): string {
  return minutes < HOUR ? `${minutes} min` : `${minutes / HOUR} h`;
}

/** The first time offered: the next quarter hour after `now`, 23:45 at the latest, as "HH:mm". */
export function nextQuarterHour(now: Date): string {
  const minutes = Math.min((Math.floor((now.getHours() * HOUR + now.getMinutes()) / SNAP_MINUTES) + 1) * SNAP_MINUTES, LATEST_START);
  return `${pad(Math.floor(minutes / HOUR))}:${pad(minutes % HOUR)}`;
}

/** Every quarter hour of a day as "HH:mm". */
const QUARTER_HOURS = Array.from({ length: LATEST_START / SNAP_MINUTES + 1 }, (_, index) => `${pad(Math.floor((index * SNAP_MINUTES) / HOUR))}:${pad((index * SNAP_MINUTES) % HOUR)}`);

/** The range the form asks for: the day alone, or the time for the chosen length. */
export function scheduledRange(day: string, time: string | null, length: number): ScheduleRange {
  if (time === null) return { start: day };
  const start = minuteNumber(`${day}T${time}`);
  return { start: minuteText(start), end: minuteText(start + length) };
}

interface ScheduleProps {
  readonly ctx: Pick<SessionContext, "vault" | "notices">;
  readonly task: { readonly path: string; readonly text: string };
  readonly day: string;
  readonly anchor: Element;
  readonly close: () => void;
}

function SchedulePopover({ ctx, task, day, anchor, close }: ScheduleProps) {
  const [time, setTime] = useState<string | null>(() => nextQuarterHour(new Date()));
  const [length, setLength] = useState(DEFAULT_LENGTH);
  const [busy, setBusy] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    const ok = await scheduleOccurrence(ctx, task.path, task.text, scheduledRange(day, time, length));
    setBusy(false);
    if (!ok) return;
    close();
    ctx.notices.show(`Scheduled "${task.text}".`, { durationMs: SCHEDULED_NOTICE_MS });
  };
  return (
    <Popover open anchor={anchor} onClose={close} placement="bottom-end" className="crpl-pop crpl-pop--schedule" aria-label={`Schedule ${task.text}`}>
      <form className="crpl-schedule" onSubmit={(event) => void submit(event)}>
        <p className="crpl-pop__title">{task.text}</p>
        <div className="crpl-schedule__row">
          <span>Day</span>
          <span className="crpl-schedule__day">{dayLabel(day)}</span>
        </div>
        <label className="crpl-schedule__row">
          <span>Time</span>
          <Select size="sm" aria-label="Time" value={time ?? ""} options={[{ value: "", label: "All day" }, ...QUARTER_HOURS.map((value) => ({ value, label: value }))]} onChange={(value) => setTime(value === "" ? null : value)} />
        </label>
        <label className="crpl-schedule__row">
          <span>Length</span>
          <Select
            size="sm"
            aria-label="Length"
            disabled={time === null}
            value={String(length)}
            options={SCHEDULE_LENGTHS.map((value) => ({ value: String(value), label: lengthLabel(value) }))}
            onChange={(value) => setLength(Number(value))}
          />
        </label>
        <div className="crpl-pop__actions">
          <Button size="sm" variant="ghost" type="button" aria-pressed={time === null} onClick={() => setTime(null)}>
            All day
          </Button>
          <Button size="sm" variant="primary" type="submit" disabled={busy}>
            Schedule
          </Button>
        </div>
      </form>
    </Popover>
  );
}

/** Opens the form that schedules an inbox task on `day`, beside its "Schedule" button. */
export function openSchedulePopover(ctx: ScheduleProps["ctx"], task: ScheduleProps["task"], day: string, anchor: HTMLElement): void {
  showPlannerOverlay((close) => (
    <SchedulePopover
      ctx={ctx}
      task={task}
      day={day}
      anchor={anchor}
      close={() => {
        close();
        if (anchor.isConnected) anchor.focus({ preventScroll: true });
      }}
    />
  ));
}
