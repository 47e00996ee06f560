import { afterEach, describe, expect, it } from "vitest";
import { MemoryVaultFs, VaultError } from "@corvane/shared-types";
import {
  buildTaskTree,
  checkboxTasks,
  createSubtask,
  createTaskSource,
  groupUpcoming,
  inboxTasks,
  isTaskNote,
  noteTask,
  setNoteTaskDone,
  subtaskProgress,
  toggleCheckboxTask,
  type TaskItem,
} from "../src/index";
import { closeVaults, definitionOf, noteText, openVault } from "./databaseFixtures";

afterEach(closeVaults);

async function rejection(promise: Promise<unknown>): Promise<[string, string]> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(VaultError);
    return [(error as VaultError).code, (error as VaultError).message];
  }
  throw new Error("expected a rejection");
}

function item(id: string, fields: Partial<TaskItem>): TaskItem {
  return { id, kind: "note", path: id, noteTitle: id, text: id, line: 0, done: false, toggleable: true, ...fields };
}

describe("checkbox and note tasks", () => {
  it("finds inline due dates only where a date stands alone", () => {
    const tasks = checkboxTasks("a.md", "- [ ] Pay rent due:: 2025-03-01\n- [x] Call @2025-03-01 14:30, then rest\n- [ ] Order 2025-03-01x\n* [ ] Plain", "A");
    expect(tasks.map((task) => [task.id, task.done, task.due ?? null])).toEqual([
      ["a.md#0", false, "2025-03-01"],
      ["a.md#1", true, "2025-03-01T14:30"],
      ["a.md#2", false, null],
      ["a.md#3", false, null],
    ]);
  });

  it("reads task notes: during alone is a task note for Upcoming, never the Inbox", () => {
    const meeting = { path: "Meet.md", title: "Meet", frontmatter: { during: { start: "2025-03-04T09:00" } }, tags: [] };
    expect(isTaskNote(meeting)).toBe(true);
    expect(isTaskNote({ frontmatter: JSON.parse('{"__proto__": {"due": "2025-03-01"}}'), tags: [] })).toBe(false);
    const task = noteTask(meeting);
    expect(inboxTasks([task])).toEqual([]);
    expect(groupUpcoming([task], "2025-03-03").days).toEqual([{ date: "2025-03-04", items: [task] }]);
    expect(noteTask({ path: "T.md", title: "T", frontmatter: { Done: "yes", priority: "asap" }, tags: [] })).toMatchObject({ done: true, priority: "Urgent", toggleable: false });
  });

  it("groups upcoming tasks: overdue first, ranges running today under today, untimed items last", () => {
    const today = "2025-03-03";
    const items = [
      item("late", { due: "2025-03-01" }),
      item("running", { scheduled: { start: "2025-03-02", end: "2025-03-04" } }),
      item("ended", { scheduled: { start: "2025-02-20", end: "2025-02-21" } }),
      item("timed", { due: "2025-03-03T09:00" }),
      item("urgent", { due: "2025-03-03", priority: "Urgent" }),
      item("far", { due: "2025-03-30" }),
      item("done", { due: "2025-03-03", done: true }),
      item("undated", {}),
    ];
    const groups = groupUpcoming(items, today);
    expect(groups.overdue.map((task) => task.id)).toEqual(["ended", "late"]);
    expect(groups.days.map((day) => [day.date, day.items.map((task) => task.id)])).toEqual([["2025-03-03", ["timed", "urgent", "running"]]]);
    expect(inboxTasks(items).map((task) => task.id)).toEqual(["undated"]);
  });
});

describe("ticking tasks", () => {
  it("ticks, unticks a capital X and reports the three conflicts", async () => {
    const { engine, fs } = await openVault({ "a.md": "> - [X] Done one\r\n1. [ ] Open one\r\nplain\n" });
    expect(await toggleCheckboxTask(engine, "a.md", 0)).toBe(false);
    expect(await toggleCheckboxTask(engine, "a.md", 1, { expectedText: "Open one" })).toBe(true);
    expect(await fs.readText("a.md")).toBe("> - [ ] Done one\r\n1. [x] Open one\r\nplain\n");
    expect(await toggleCheckboxTask(engine, "a.md", 1, { done: true })).toBe(true);
    expect(await rejection(toggleCheckboxTask(engine, "a.md", 9))).toEqual(["CONFLICT", "The task is no longer in the note"]);
    expect(await rejection(toggleCheckboxTask(engine, "a.md", 2))).toEqual(["CONFLICT", "That line is no longer a task"]);
    expect(await rejection(toggleCheckboxTask(engine, "a.md", 1, { expectedText: "Something else" }))).toEqual(["CONFLICT", "The task changed since it was listed"]);
  });

  it("marks task notes done under their own key", async () => {
    const { engine, fs } = await openVault({ "t.md": noteText("Completed: false"), "u.md": "Text" });
    await setNoteTaskDone(engine, "t.md", true);
    await setNoteTaskDone(engine, "u.md", true);
    expect(await fs.readText("t.md")).toContain("Completed: true");
    expect(await fs.readText("u.md")).toContain("done: true");
    expect(await rejection(setNoteTaskDone(engine, "gone.md", true))).toEqual(["NOT_FOUND", "The task note does not exist"]);
  });
});

describe("the live task source", () => {
  it("re-reads only the changed note and wakes subscribers once", async () => {
    const files: Record<string, string> = { "Templates/t.md": "- [ ] Template task", "plain.md": "No tasks", "Task.md": noteText("priority: High") };
    for (let index = 0; index < 100; index++) files[`n${index}.md`] = `- [ ] Task ${index}\n- [x] Done ${index}`;
    const { engine } = await openVault(files);
    const source = createTaskSource(engine, { excludeFolders: () => ["/Templates/"], debounceMs: 5 });
    await source.ready;
    expect(source.readCount()).toBe(100);
    expect(source.items()).toHaveLength(101);
    expect(source.items().at(-1)).toMatchObject({ id: "Task.md", priority: "High" });
    let calls = 0;
    source.subscribe(() => calls++);
    await source.refresh();
    expect([source.readCount(), calls]).toEqual([100, 0]);
    await engine.saveNote("n7.md", "- [ ] Task seven\n", { expectedMtimeMs: engine.getNote("n7.md")!.mtimeMs });
    await source.refresh();
    expect([source.readCount(), calls]).toEqual([101, 1]);
    expect(source.items().find((task) => task.id === "n7.md#0")?.text).toBe("Task seven");
    source.dispose();
  });

  it("folds refreshes asked during a refresh into one rerun and drops notes that vanish", async () => {
    const fs = new MemoryVaultFs({ "a.md": "- [ ] A", "b.md": "- [ ] B" });
    const { engine } = await openVault({}, fs);
    let reads = 0;
    const vault = {
      allNotes: () => engine.allNotes(),
      events: engine.events,
      readNote: async (path: string) => {
        reads++;
        if (path === "b.md") throw new VaultError("NOT_FOUND", "Not found", path);
        return engine.readNote(path);
      },
    };
    const source = createTaskSource(vault, { debounceMs: 5 });
    const again = [source.refresh(), source.refresh(), source.refresh()];
    await Promise.all([source.ready, ...again]);
    expect(source.items().map((task) => task.id)).toEqual(["a.md#0"]);
    // The first run read both notes; the one rerun read only the note that failed.
    expect(reads).toBe(3);
    source.dispose();
    await source.refresh();
    expect(reads).toBe(3);
  });
});

describe("the task tree", () => {
  const notes = [
    { path: "b.md", frontmatter: { parent: "[[a]]" } },
    { path: "a.md", frontmatter: { parent: "[[b|B]]" } },
    { path: "c.md", frontmatter: { parent: ["[[a#Heading]]"], done: true } },
    { path: "d.md", frontmatter: { parent: "nowhere" } },
    { path: "e.md", frontmatter: { parent: "[[e]]" } },
  ];
  const resolve = (target: string) => (["a", "b", "c", "d", "e"].includes(target) ? `${target}.md` : null);

  it("breaks a two-note cycle at the first path and counts progress", () => {
    const tree = buildTaskTree(notes, resolve);
    expect(tree.get("a.md")).toMatchObject({ parent: null, cycle: true, depth: 0, children: ["b.md", "c.md"] });
    expect(tree.get("b.md")).toMatchObject({ parent: "a.md", cycle: true, depth: 1 });
    expect(tree.get("d.md")).toMatchObject({ parent: null, missingParent: true });
    expect(tree.get("e.md")).toMatchObject({ parent: null, cycle: true });
    const byPath = new Map(notes.map((note) => [note.path, { ...note, taskTotal: 2, taskDone: 1 }]));
    expect(subtaskProgress("a.md", tree, byPath)).toEqual({ done: 2, total: 4 });
  });

  it("creates subtasks beside the parent without writing over a note", async () => {
    const { engine, fs } = await openVault({
      "Work/Plan.md": "Plan",
      "Other/Plan.md": "Twin",
      "Work/Fix it.md": "Taken",
      "Rows/Rows.md": noteText("database:\n  properties:\n    status: text"),
      "Rows/Parent.md": "P",
    });
    const first = await createSubtask(engine, "Work/Plan.md", { title: "Fix [it]", values: { priority: "High" } });
    expect(first).toBe("Work/Fix it 1.md");
    expect(await fs.readText(first)).toBe("---\npriority: High\nparent: \"[[Work/Plan]]\"\n---\n");
    expect(await createSubtask(engine, "Rows/Parent.md", { title: " ", def: definitionOf(engine, "Rows/Rows.md").def, values: { status: "Open" } })).toBe("Rows/New subtask.md");
    expect(await fs.readText("Rows/New subtask.md")).toContain("parent: \"[[Parent]]\"");
    await expect(createSubtask(engine, "Missing.md")).rejects.toThrow('The parent task "Missing.md" does not exist');
  });
});
