// The planner's screens over the demo vault: the Habits view with a tracker
// of four habits checked in over the last weeks, its empty state, and the
// calendar import dialog.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

function daysAgo(days: number): string {
  const date = new Date();
  date.setDate(date.getDate() - days);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

function logOf(...days: number[]): string {
  return days.map((day) => `  - ${daysAgo(day)}`).join("\n");
}

const TRACKER = `---
habit-tracker: true
database:
  version: 1
  properties:
    repeat: {type: text, label: Repeats}
  views:
    - {name: Habits, kind: list}
  defaultView: Habits
---

Each note in this folder is one habit.
`;

function habitFiles(): Record<string, string> {
  return {
    "Habits/Habits.md": TRACKER,
    "Habits/Read 20 pages.md": `---\nrepeat: daily\nlog:\n${logOf(1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 20, 21, 22)}\n---\n`,
    "Habits/Stretch.md": `---\nrepeat: mon, wed, fri\nlog:\n${logOf(0, 2, 5, 7, 9, 14, 16, 19, 23)}\n---\n`,
    "Habits/Run.md": `---\nrepeat: 3 per week\nlog:\n${logOf(1, 3, 8, 10, 11, 15, 17, 18, 25)}\n---\n`,
    "Habits/Meditate.md": `---\nrepeat: every second tuesday\nlog:\n${logOf(0)}\n---\n`,
  };
}

async function ready({ app, ui, vaultPath }: SceneContext, theme: "dark" | "light", files: Record<string, string>): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(vaultPath!, path, ".."), { recursive: true });
    writeFileSync(join(vaultPath!, path), text);
  }
  await app.invoke("config_write", { patch: { settings: { appearance: { theme } } } });
  await app.execute("window.__beforeReload = true; location.reload();");
  await ui.waitUntil(`return !window.__beforeReload && document.querySelector("[data-testid=app-shell]") !== null;`, { timeoutMs: 20_000 });
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
}

function inDays(days: number): string {
  return daysAgo(-days);
}

function taskFiles(): Record<string, string> {
  return {
    "Planner/Errands.md": "# Errands\n\n- [ ] Buy a birthday card for [[Anna|Ann]]\n- [ ] Return the library books\n- [ ] Call the plumber about the sink\n- [x] Pick up the dry cleaning\n",
    "Planner/Launch.md": `---\npriority: High\ndue: ${inDays(1)}\ndone: false\n---\n# Launch\n`,
    "Planner/Review budget.md": "---\npriority: Urgent\ndone: false\ntags: [task]\n---\n",
    "Planner/Tax forms.md": `---\ndue: ${daysAgo(2)}\ndone: false\n---\n`,
    "Planner/Design review.md": `---\nduring:\n  start: ${inDays(0)}T14:00\n  end: ${inDays(0)}T15:00\npriority: Medium\n---\n`,
    "Planner/Week plan.md": `# Week\n\n- [ ] Draft the newsletter due:: ${inDays(3)}\n- [ ] Send invoices @${inDays(0)} 09:30\n- [ ] Book flights due:: ${inDays(9)}\n`,
  };
}

function todayFiles(): Record<string, string> {
  const day = inDays(0);
  return {
    ...taskFiles(),
    ...habitFiles(),
    "Events/Standup.md": `---\nduring:\n  start: ${daysAgo(7)}T09:00\n  end: ${daysAgo(7)}T09:15\nrepeat: daily\nmeeting: https://meet.example/standup\n---\n`,
    "Events/Lunch with Ana.md": `---\nicon: 🥗\nduring:\n  start: ${day}T12:30\n  end: ${day}T13:30\nlocation: Café Lumen\n---\n`,
    "Events/Conference.md": `---\nduring:\n  start: ${day}\n  end: ${inDays(2)}\n---\n`,
  };
}

/** A weekly event with every fact its popover can show. */
function designSync(): Record<string, string> {
  return {
    "Events/Design sync.md": `---\nicon: 🎨\nduring:\n  start: ${inDays(0)}T10:00\n  end: ${inDays(0)}T11:00\nrepeat: weekly\nlocation: Studio 3, second floor\nmeeting: https://meet.example/design-sync\ntags: [work, design]\n---\nAgenda in [[Launch]] and [[Errands]].\n`,
  };
}

export const scenes: Scene[] = [
  {
    name: "planner-item-popover",
    async play(context) {
      await ready(context, "light", { ...todayFiles(), ...designSync() });
      const { app, ui } = context;
      await ui.click(await ui.byRole("button", "Open calendar"));
      await ui.find(".crpl-grid__scroll");
      await app.execute(`document.querySelector(".crpl-grid__scroll").scrollTop = 8 * 48;`);
      await ui.click(await ui.byRole("button", "Design sync, 10:00 – 11:00, repeats, has a join link", { timeoutMs: 10_000 }));
      await ui.find(".crpl-pop");
      await ui.settle();
    },
  },
  {
    name: "planner-schedule-popover",
    async play(context) {
      await ready(context, "dark", todayFiles());
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Open calendar"));
      await ui.click(await ui.byRole("button", "Schedule Review budget", { timeoutMs: 10_000 }));
      await ui.find(".crpl-schedule");
      await ui.settle();
    },
  },
  {
    name: "planner-phone",
    async play(context) {
      await ready(context, "dark", { ...todayFiles(), ...designSync() });
      const { app, ui } = context;
      await app.session.setWindowRect({ width: 480, height: 844 });
      await ui.find("[data-testid=mobile-shell]", { timeoutMs: 10_000 });
      await app.execute(`${SESSION}.workspace.openView({ type: "planner-calendar", state: {} });`);
      await ui.find(".crpl-block", { timeoutMs: 10_000 });
      await app.execute(`document.querySelector(".crpl-grid__scroll").scrollTop = 8 * 56;`);
      await ui.settle();
    },
  },
  {
    name: "planner-week",
    async play(context) {
      await ready(context, "dark", todayFiles());
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Open calendar"));
      await ui.find(".crpl-block");
      await ui.settle();
    },
  },
  {
    name: "planner-series-dialog",
    async play(context) {
      await ready(context, "light", {
        ...todayFiles(),
        "Events/Gym.md": `---\nduring:\n  start: ${daysAgo(7)}T17:00\n  end: ${daysAgo(7)}T18:00\nrepeat: daily\n---\n`,
      });
      const { app, ui } = context;
      await ui.click(await ui.byRole("button", "Open calendar"));
      await ui.find(".crpl-grid__scroll");
      await app.execute(`document.querySelector(".crpl-grid__scroll").scrollTop = 12 * 48;`);
      await ui.byRole("button", "Gym, 17:00 – 18:00, repeats");
      const at = await app.execute<{ x: number; y: number }>(
        `const r = document.querySelector(".crpl-grid__column.is-today .crpl-block[aria-label^='Gym,']").getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + 10 };`,
      );
      // A real drag an hour down, which asks before moving one of the series.
      await app.session.performActions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(at.x), y: Math.round(at.y) },
            { type: "pointerDown", button: 0 },
            { type: "pointerMove", duration: 200, origin: "pointer", x: 0, y: 48 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ]);
      await app.session.releaseActions();
      await ui.byRole("dialog", 'Move "Gym"?');
      await ui.settle();
    },
  },
  {
    name: "planner-new-event",
    async play(context) {
      await ready(context, "dark", todayFiles());
      const { app, ui } = context;
      await ui.click(await ui.byRole("button", "Open calendar"));
      await ui.find(".crpl-grid__scroll");
      await app.execute(`document.querySelector(".crpl-grid__scroll").scrollTop = 7 * 48;`);
      const top = await app.execute<{ x: number; y: number }>(
        `const r = document.querySelector(".crpl-grid__column.is-today").getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + 10 * 48 + 2 };`,
      );
      // Empty time dragged from 10:00 to 11:30, then named.
      await app.session.performActions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(top.x), y: Math.round(top.y) },
            { type: "pointerDown", button: 0 },
            { type: "pointerMove", duration: 200, origin: "pointer", x: 0, y: 72 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ]);
      await app.session.releaseActions();
      await ui.byRole("textbox", "Event title");
      await ui.type("Standup");
      await ui.settle();
    },
  },
  {
    name: "planner-month",
    async play(context) {
      await ready(context, "light", todayFiles());
      const { app, ui } = context;
      await app.execute(`${SESSION}.workspace.openView({ type: "planner-calendar", state: { mode: "month" } });`);
      await ui.find(".crpl-month__cell");
      await ui.settle();
    },
  },
  {
    name: "planner-today",
    async play(context) {
      await ready(context, "light", todayFiles());
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Open Today page"));
      await ui.find(".crpl-chip");
      await ui.find(".crpl-habit");
      await ui.settle();
    },
  },
  {
    name: "tasks-inbox",
    async play(context) {
      await ready(context, "light", taskFiles());
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Open inbox"));
      await ui.find(".crtk-item");
      await context.app.execute(`document.querySelector(".crtk-item").focus();`);
      await ui.settle();
    },
  },
  {
    name: "tasks-upcoming",
    async play(context) {
      await ready(context, "dark", taskFiles());
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Open upcoming tasks"));
      await ui.find(".crtk-group--danger");
      await ui.settle();
    },
  },
  {
    name: "habits",
    async play(context) {
      await ready(context, "dark", habitFiles());
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Open habits"));
      await ui.find(".crhb-habit");
      await ui.waitUntil("return document.querySelectorAll('.crhb-habit').length === 4;");
      // Focus the second habit's grid on today without toggling it, then step a day back.
      await context.app.execute(`document.querySelectorAll(".crhb-habit")[1].querySelector(".crhb-cell.is-today").focus();`);
      await ui.press("ArrowUp");
      await ui.settle();
    },
  },
  {
    name: "habits-empty",
    async play(context) {
      await ready(context, "light", {});
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Open habits"));
      await ui.find(".crhb-empty");
      await ui.settle();
    },
  },
  {
    name: "import-calendar",
    async play(context) {
      const { app, ui, vaultPath } = context;
      await ready(context, "light", {});
      const file = join(vaultPath!, "..", "Team calendar.ics");
      const events = ["Standup", "Design review", "Offsite", "1:1 with Ana", "Planning", "Retro", "Lunch & learn", "Demo day", "Board meeting", "Hiring sync"];
      writeFileSync(
        file,
        ["BEGIN:VCALENDAR", ...events.flatMap((summary, index) => ["BEGIN:VEVENT", `SUMMARY:${summary}`, `DTSTART:202503${String(index + 3).padStart(2, "0")}T090000`, "END:VEVENT"]), "END:VCALENDAR"].join("\r\n"),
      );
      await app.execute(`void ${SESSION}.commands.run("planner:import-ics");`);
      const input = await ui.find('input[type="file"][accept=".ics,text/calendar"]', { timeoutMs: 5_000 });
      await app.session.sendKeysToElement(input, file);
      await ui.find(".crpl-import");
      await ui.settle();
    },
  },
];
