import { inboxTasks, type SessionContext, type TaskItem } from "@corvane/core";
import { Button } from "@corvane/ui";
import { openSchedulePopover } from "./SchedulePopover";
import { startTaskDrag } from "./taskDrag";

/** Undated task notes the panel lists at most. */
export const CALENDAR_INBOX_LIMIT = 100;

/** The undated task notes a planner inbox offers. */
export function undatedTaskNotes(tasks: readonly TaskItem[], limit: number): TaskItem[] {
  return inboxTasks(tasks)
    .filter((item) => item.kind === "note")
    .slice(0, limit);
}

/** The Calendar's inbox: undated task notes to drag onto a day, or to schedule by the form. */
export function CalendarInbox({ ctx, tasks, day }: { ctx: Pick<SessionContext, "vault" | "notices">; tasks: readonly TaskItem[]; day: string }) {
  const items = undatedTaskNotes(tasks, CALENDAR_INBOX_LIMIT);
  return (
    <aside className="crpl-inbox-panel" aria-label="Inbox">
      <h3 className="crpl-card__title">Inbox</h3>
      <p className="crpl-inbox-panel__hint">Drag a task onto the calendar to plan it.</p>
      {items.length === 0 ? (
        <p className="crpl-card__empty">
          <span aria-hidden="true">📭</span> Inbox zero. Undated task notes show up here.
        </p>
      ) : (
        <InboxRows ctx={ctx} items={items} day={day} />
      )}
    </aside>
  );
}

/** Undated task notes, each dragged onto a day by its row or scheduled by its "Schedule" form. */
export function InboxRows({ ctx, items, day }: { ctx: Pick<SessionContext, "vault" | "notices">; items: readonly TaskItem[]; day: string }) {
  return (
    <ul className="crpl-inbox">
      {items.map((item) => (
        <li key={item.id} className="crpl-inbox__row" draggable onDragStart={(event) => startTaskDrag(event.dataTransfer, { path: item.path, text: item.text })}>
          <span className="crpl-inbox__text cr-truncate" title={item.text}>
            {item.text}
          </span>
          <Button size="sm" variant="ghost" aria-label={`Schedule ${item.text}`} onClick={(event) => openSchedulePopover(ctx, { path: item.path, text: item.text }, day, event.currentTarget)}>
            Schedule
          </Button>
        </li>
      ))}
    </ul>
  );
}
