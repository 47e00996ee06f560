import {
  buildTaskTree,
  describeHabitRepeat,
  describeRepeat,
  habitSchedule,
  meetingUrlOf,
  openExternalWithNotice,
  readRepeat,
  subtaskProgress,
  type PlannerOccurrence,
  type SessionContext,
} from "@corvane/core";
import { Button, Popover } from "@corvane/ui";
import { useEffect, useMemo, useState } from "react";
import { openIconPicker } from "../workspace/iconPicker/openIconPicker";
import { toggleOccurrenceDone, unscheduleOccurrence } from "./plannerActions";
import { showPlannerOverlay } from "./plannerOverlay";
import { occurrenceTimeText, shortDay } from "./plannerTexts";
import "./popovers.css";

/** Pills, linked notes and tags the popover lists at most. */
const MAX_LISTED = 8;

type PopoverContext = Pick<SessionContext, "vault" | "notices" | "workspace" | "settings">;

/** Where the popover is opened from: the Calendar offers "Back to inbox", the Today page does not. */
export type PopoverPlace = "calendar" | "today";

function repeatText(ctx: PopoverContext, occurrence: PlannerOccurrence): string | null {
  if (!occurrence.repeating) return null;
  const note = ctx.vault.getNote(occurrence.path);
  if (!note) return null;
  if (occurrence.kind === "habit") return describeHabitRepeat(habitSchedule(note.frontmatter).recurrence);
  const repeat = readRepeat(note.frontmatter).repeat;
  if (!repeat) return null;
  const text = describeRepeat(repeat.rule);
  return repeat.until ? `${text}, until ${shortDay(repeat.until)}` : text;
}

function subtasksOf(ctx: PopoverContext, path: string): { done: number; total: number; children: { path: string; title: string }[] } {
  const notes = ctx.vault.allNotes();
  const byPath = new Map(notes.map((note) => [note.path, note]));
  const tree = buildTaskTree(notes, (target, from) => ctx.vault.resolveLink(from, target).path);
  const { done, total } = subtaskProgress(path, tree, byPath);
  const children = (tree.get(path)?.children ?? []).map((child) => ({ path: child, title: byPath.get(child)?.title ?? child }));
  return { done, total, children };
}

function linkedNotes(ctx: PopoverContext, path: string): { path: string; title: string }[] {
  const seen = new Set<string>();
  const linked: { path: string; title: string }[] = [];
  for (const { resolved } of ctx.vault.getOutgoingLinks(path)) {
    if (resolved.path === null || !resolved.exists || resolved.path === path || seen.has(resolved.path)) continue;
    seen.add(resolved.path);
    linked.push({ path: resolved.path, title: ctx.vault.getNote(resolved.path)?.title ?? resolved.path });
  }
  return linked;
}

/** The meeting link of an occurrence: its own, else one read from the note's body. */
export function useMeetingUrl(ctx: Pick<SessionContext, "vault">, occurrence: PlannerOccurrence): string | null {
  const [fromBody, setFromBody] = useState<string | null>(null);
  useEffect(() => {
    if (occurrence.meetingUrl) return;
    let live = true;
    ctx.vault.readNote(occurrence.path).then(
      ({ content }) => {
        const note = ctx.vault.getNote(occurrence.path);
        if (live) setFromBody(meetingUrlOf(note?.frontmatter ?? {}, content));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [ctx, occurrence.path, occurrence.meetingUrl]);
  return occurrence.meetingUrl ?? fromBody;
}

interface ItemPopoverProps {
  readonly ctx: PopoverContext;
  readonly occurrence: PlannerOccurrence;
  readonly anchor: Element;
  readonly place: PopoverPlace;
  readonly close: () => void;
}

function ItemPopover({ ctx, occurrence, anchor, place, close }: ItemPopoverProps) {
  const meeting = useMeetingUrl(ctx, occurrence);
  const repeat = useMemo(() => repeatText(ctx, occurrence), [ctx, occurrence]);
  const subtasks = useMemo(() => subtasksOf(ctx, occurrence.path), [ctx, occurrence.path]);
  const linked = useMemo(() => linkedNotes(ctx, occurrence.path).slice(0, MAX_LISTED), [ctx, occurrence.path]);
  const tags = occurrence.tags.slice(0, MAX_LISTED);
  const run = (action: () => unknown) => () => {
    close();
    void action();
  };
  const doneLabel = occurrence.kind === "habit" ? (occurrence.done ? "Undo check-in" : "Check in") : occurrence.done ? "Mark not done" : "Mark done";
  return (
    <Popover open anchor={anchor} onClose={close} placement="bottom-start" className="crpl-pop" aria-label={occurrence.title}>
      <div className="crpl-pop__head">
        <button
          type="button"
          className="crpl-pop__icon"
          aria-label={occurrence.icon ? `Change icon (${occurrence.icon})` : "Set icon"}
          title={occurrence.icon ? `Change icon (${occurrence.icon})` : "Set icon"}
          onClick={() => openIconPicker(ctx, occurrence.path)}
        >
          {occurrence.icon ?? "＋"}
        </button>
        <h3 className="crpl-pop__title">{occurrence.title}</h3>
      </div>
      <p className="crpl-pop__when">{`${shortDay(occurrence.start.slice(0, 10))} · ${occurrenceTimeText(occurrence)}`}</p>
      <ul className="crpl-pop__facts">
        {repeat ? <li>{`🔁 ${repeat}`}</li> : null}
        {occurrence.location ? <li className="crpl-pop__wrap">{`📍 ${occurrence.location}`}</li> : null}
        {occurrence.priority ? <li>{`${occurrence.priority} priority`}</li> : null}
        {subtasks.total > 0 ? <li>{`☑️ ${subtasks.done}/${subtasks.total} subtasks done`}</li> : null}
      </ul>
      {subtasks.children.length > 0 ? (
        <div className="crpl-pop__pills" aria-label="Subtasks">
          {subtasks.children.slice(0, MAX_LISTED).map((child) => (
            <button key={child.path} type="button" className="crpl-pop__pill" onClick={run(() => ctx.workspace.openFile(child.path))}>
              {child.title}
            </button>
          ))}
        </div>
      ) : null}
      {linked.length > 0 ? (
        <div className="crpl-pop__pills" aria-label="Linked notes">
          {linked.map((note) => (
            <button key={note.path} type="button" className="crpl-pop__pill" onClick={run(() => ctx.workspace.openFile(note.path))}>
              {note.title}
            </button>
          ))}
        </div>
      ) : null}
      {tags.length > 0 ? (
        <div className="crpl-pop__pills" aria-label="Tags">
          {tags.map((tag) => (
            <span key={tag} className="crpl-pop__tag">{`#${tag.replace(/^#/, "")}`}</span>
          ))}
        </div>
      ) : null}
      <div className="crpl-pop__actions">
        {meeting ? (
          <Button size="sm" variant="primary" onClick={run(() => openExternalWithNotice(meeting, ctx.notices))}>
            Join
          </Button>
        ) : null}
        {occurrence.kind !== "event" ? (
          <Button size="sm" onClick={run(() => toggleOccurrenceDone(ctx, occurrence, !occurrence.done))}>
            {doneLabel}
          </Button>
        ) : null}
        <Button size="sm" onClick={run(() => ctx.workspace.openFile(occurrence.path))}>
          Open note
        </Button>
        {place === "calendar" && occurrence.kind === "task" && !occurrence.repeating ? (
          <Button size="sm" variant="ghost" onClick={run(() => unscheduleOccurrence(ctx, occurrence.path, occurrence.title))}>
            Back to inbox
          </Button>
        ) : null}
      </div>
    </Popover>
  );
}

/** Opens an occurrence's popover beside the element it was opened from; focus goes back there when it closes. */
export function openItemPopover(ctx: PopoverContext, occurrence: PlannerOccurrence, anchor: HTMLElement, place: PopoverPlace): void {
  showPlannerOverlay((close) => (
    <ItemPopover
      ctx={ctx}
      occurrence={occurrence}
      anchor={anchor}
      place={place}
      close={() => {
        close();
        if (anchor.isConnected) anchor.focus({ preventScroll: true });
      }}
    />
  ));
}
