import {
  formatDateRange,
  formatDateValue,
  groupUpcoming,
  inboxTasks,
  todayText,
  type TaskItem,
  type ViewProps,
} from "@corvane/core";
import { cx, Icon, Spinner } from "@corvane/ui";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { toggleTaskItem } from "./plannerActions";
import { startTaskDrag } from "./taskDrag";
import { acquireTaskIndex, releaseTaskIndex, useTaskItems } from "./taskIndex";
import { dayHeading, displayTaskText, modeOf, type TasksMode } from "./taskTexts";
import "./tasks.css";

/** Rows drawn at first, and added by each "Show more". */
export const PAGE_SIZE = 200;
const UPCOMING_DAYS = 14;
const PRIORITY_CLASS: Record<string, string> = { Urgent: "red", High: "orange", Medium: "blue", Low: "gray" };

interface TaskGroup {
  readonly key: string;
  readonly title: string;
  readonly danger?: boolean;
  readonly items: readonly TaskItem[];
}

function groupsFor(mode: TasksMode, items: readonly TaskItem[], today: string): TaskGroup[] {
  if (mode === "inbox") {
    const open = inboxTasks(items);
    return open.length === 0 ? [] : [{ key: "inbox", title: "Open tasks without a date", items: open }];
  }
  const grouped = groupUpcoming(items, today, UPCOMING_DAYS);
  const groups: TaskGroup[] = [];
  if (grouped.overdue.length > 0) groups.push({ key: "overdue", title: "Overdue", danger: true, items: grouped.overdue });
  for (const day of grouped.days) groups.push({ key: day.date, title: dayHeading(day.date, today), items: day.items });
  return groups;
}

function spokenLabel(item: TaskItem, text: string, due: string | null, range: string | null): string {
  const parts = [text];
  if (item.priority) parts.push(`${item.priority} priority`);
  if (due) parts.push(due);
  if (range) parts.push(range);
  if (item.kind === "checkbox") parts.push(`in ${item.noteTitle}`);
  return parts.join(", ");
}

/** The Tasks view: open tasks without a date (Inbox), or due and scheduled in the next two weeks (Upcoming). */
export default function TasksView({ app, state, setState, inSidebar }: ViewProps) {
  const mode = modeOf(state);
  const index = useMemo(() => acquireTaskIndex(app), [app]);
  useEffect(() => () => releaseTaskIndex(app), [app]);
  const items = useTaskItems(index);
  const [ready, setReady] = useState(false);
  const [ticked, setTicked] = useState<ReadonlyMap<string, TaskItem>>(() => new Map());
  const [writing, setWriting] = useState<ReadonlySet<string>>(() => new Set());
  const [pageSize, setPageSize] = useState(PAGE_SIZE);
  const [focus, setFocus] = useState(0);
  const rows = useRef<(HTMLDivElement | null)[]>([]);
  const today = todayText(new Date());

  useEffect(() => {
    let live = true;
    void index.ready.then(() => {
      if (live) setReady(true);
    });
    return () => {
      live = false;
    };
  }, [index]);
  // Ticked rows and the page size belong to one list: switching lists forgets them.
  useEffect(() => {
    setTicked(new Map());
    setPageSize(PAGE_SIZE);
    setFocus(0);
  }, [mode]);

  const merged = useMemo(() => {
    const present = new Set(items.map((item) => item.id));
    const kept = [...ticked.values()].filter((item) => !present.has(item.id)).map((item) => ({ ...item, done: false }));
    return [...items, ...kept];
  }, [items, ticked]);
  const groups = useMemo(() => groupsFor(mode, merged, today), [mode, merged, today]);

  const shown: { group: TaskGroup; items: TaskItem[] }[] = [];
  let remaining = pageSize;
  let total = 0;
  for (const group of groups) {
    total += group.items.length;
    if (remaining <= 0) continue;
    const slice = group.items.slice(0, remaining);
    remaining -= slice.length;
    shown.push({ group, items: slice });
  }
  const flat = shown.flatMap((entry) => entry.items);
  const left = total - flat.length;

  const tick = async (item: TaskItem) => {
    if (!item.toggleable || writing.has(item.id)) return;
    const next = !ticked.has(item.id);
    setWriting((current) => new Set(current).add(item.id));
    const ok = await toggleTaskItem(app, item, next);
    if (ok) {
      setTicked((current) => {
        const copy = new Map(current);
        if (next) copy.set(item.id, item);
        else copy.delete(item.id);
        return copy;
      });
    }
    setWriting((current) => {
      const copy = new Set(current);
      copy.delete(item.id);
      return copy;
    });
    void index.refresh();
  };
  const open = (item: TaskItem, newTab: boolean) => app.workspace.openFile(item.path, { line: item.line, newTab });
  const moveFocus = (to: number) => {
    const next = Math.max(0, Math.min(flat.length - 1, to));
    setFocus(next);
    rows.current[next]?.focus();
  };
  const onListKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const item = flat[focus];
    const keys: Record<string, () => void> = {
      ArrowDown: () => moveFocus(focus + 1),
      ArrowUp: () => moveFocus(focus - 1),
      Home: () => moveFocus(0),
      End: () => moveFocus(flat.length - 1),
      " ": () => item && void tick(item),
      Enter: () => item && open(item, event.ctrlKey || event.metaKey),
    };
    const action = keys[event.key];
    if (!action || (event.target as HTMLElement).tagName === "INPUT") return;
    event.preventDefault();
    action();
  };
  const onTabsKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    const next: TasksMode = mode === "inbox" ? "upcoming" : "inbox";
    setState({ mode: next });
    requestAnimationFrame(() => (event.currentTarget.querySelector(`[data-mode="${next}"]`) as HTMLElement | null)?.focus());
  };

  let rowIndex = -1;
  return (
    <div className={cx("crtk", inSidebar && "crtk--sidebar")}>
      <header className="crtk-head">
        <h2 className="crtk-head__title cr-display">{mode === "upcoming" ? "Upcoming" : "Inbox"}</h2>
        {inSidebar ? null : (
          <p className="crtk-head__desc">
            {mode === "upcoming" ? "Due or scheduled in the next 14 days. Overdue first." : "Open checkboxes and task notes that have no due date or scheduled time yet."}
          </p>
        )}
        <div className="crtk-tabs" role="tablist" aria-label="Task lists" onKeyDown={onTabsKey}>
          {(["inbox", "upcoming"] as const).map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              data-mode={tab}
              aria-selected={mode === tab}
              tabIndex={mode === tab ? 0 : -1}
              className={cx("crtk-tab", mode === tab && "is-active")}
              onClick={() => setState({ mode: tab })}
            >
              {tab === "inbox" ? "Inbox" : "Upcoming"}
            </button>
          ))}
        </div>
      </header>
      {!ready && items.length === 0 ? (
        <div className="crtk-loading">
          <Spinner />
        </div>
      ) : groups.length === 0 ? (
        <div className="crtk-empty cr-empty">
          <div className="cr-empty__title">{mode === "upcoming" ? "Nothing coming up" : "Inbox zero"}</div>
          <div className="cr-empty__desc">
            {mode === "upcoming"
              ? "Tasks with a due date (due: 2026-11-05) or a scheduled time (during:) in the next two weeks show here."
              : "No open tasks without a date. Write - [ ] in any note to add one."}
          </div>
        </div>
      ) : (
        <div className="crtk-list" role="list" aria-label={mode === "upcoming" ? "Upcoming tasks" : "Inbox tasks"} onKeyDown={onListKey}>
          {shown.map(({ group, items: groupItems }) => (
            <section key={group.key} className={cx("crtk-group", group.danger && "crtk-group--danger")}>
              <h3 className="crtk-group__title">
                {group.title} <span className="crtk-group__count">{group.items.length}</span>
              </h3>
              {groupItems.map((item) => {
                rowIndex++;
                const position = rowIndex;
                const isTicked = ticked.has(item.id);
                const text = item.kind === "checkbox" ? displayTaskText(item.text) : item.text;
                const dueText = item.due ? `Due ${formatDateValue(item.due)}` : null;
                const rangeText = item.scheduled ? formatDateRange(item.scheduled) : null;
                const overdue = item.due !== undefined && item.due.slice(0, 10) < today;
                return (
                  <div
                    key={item.id}
                    role="listitem"
                    ref={(element) => {
                      rows.current[position] = element;
                    }}
                    tabIndex={position === focus ? 0 : -1}
                    aria-label={spokenLabel(item, text, dueText, rangeText)}
                    className={cx("crtk-item", isTicked && "is-complete")}
                    onFocus={() => setFocus(position)}
                    // A task note can be dragged onto the planner; a checkbox line lives inside a note that is no task itself.
                    draggable={item.kind === "note"}
                    onDragStart={item.kind === "note" ? (event) => startTaskDrag(event.dataTransfer, { path: item.path, text: item.text }) : undefined}
                  >
                    {item.toggleable ? (
                      <input
                        type="checkbox"
                        className="crtk-item__check cr-checkbox"
                        tabIndex={-1}
                        aria-label={`Done: ${text}`}
                        checked={isTicked}
                        disabled={writing.has(item.id)}
                        onChange={() => void tick(item)}
                      />
                    ) : (
                      <Icon name="file-text" size={16} className="crtk-item__icon" />
                    )}
                    <button
                      type="button"
                      tabIndex={-1}
                      className="crtk-item__text"
                      onClick={(event: MouseEvent) => open(item, event.ctrlKey || event.metaKey)}
                    >
                      {text}
                    </button>
                    <span className="crtk-item__meta">
                      {item.priority ? <span className={`crtk-chip crtk-chip--${PRIORITY_CLASS[item.priority]}`}>{item.priority}</span> : null}
                      {rangeText ? <span>{rangeText}</span> : null}
                      {dueText ? <span className={cx(overdue && "crtk-item__overdue")}>{dueText}</span> : null}
                      {item.kind === "checkbox" ? <span className="crtk-item__note cr-truncate">{item.noteTitle}</span> : null}
                    </span>
                  </div>
                );
              })}
            </section>
          ))}
          {left > 0 ? (
            <button type="button" className="crtk-more cr-btn" onClick={() => setPageSize((size) => size + PAGE_SIZE)}>
              {`Show more (${left} left)`}
            </button>
          ) : null}
        </div>
      )}
    </div>
  );
}
