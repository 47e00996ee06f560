// Habit trackers and the calendar import in the real window: the ribbon's
// "Open habits" makes a tracker, habits are added and checked in by clicks
// and keys, and an .ics file becomes notes in Events, all checked on disk.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import { chooseCalendarFile } from "./support/calendarImport";
import type { PageUi } from "./support/ui";

let scratchVault: ScratchVault;
let app: DesktopApp | null = null;

beforeEach(() => {
  scratchVault = makeScratchVault("corvane-habits-", "Habit vault", { "Welcome.md": "# Welcome\n" });
});
afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault.remove();
});

async function open(): Promise<{ desktop: DesktopApp; ui: PageUi }> {
  const opened = await openVault(scratchVault);
  app = opened.app;
  return { desktop: opened.app, ui: opened.ui };
}

const onDisk = (path: string) => join(scratchVault.root, path);
const read = (path: string) => readFileSync(onDisk(path), "utf8");

function dateText(date: Date): string {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

async function toasts(desktop: DesktopApp): Promise<string> {
  return desktop.execute<string>(`return [...document.querySelectorAll(".cr-toast")].map((t) => t.textContent).join("|");`);
}

describe("habits in the real window", () => {
  it("creates a tracker from the ribbon, adds a habit and checks in by click and by keys", async () => {
    const { desktop, ui } = await open();
    await ui.click(await ui.byRole("button", "Open habits"));
    await ui.find(".crhb-empty");
    expect(await ui.text(".crhb-empty")).toContain("No habit tracker yet");
    await ui.click(await ui.byRole("button", "Create habit tracker"));
    await ui.waitUntil(() => Promise.resolve(existsSync(onDisk("Habits/Habits.md"))), { message: "the tracker on disk" });
    const tracker = read("Habits/Habits.md");
    expect(tracker).toContain("habit-tracker: true");
    expect(tracker).toMatch(/database:\n(.|\n)*repeat:(.|\n)*Repeats/);
    expect(tracker).toContain("\n\nEach note in this folder is one habit. `repeat` says how often (daily, mon, wed, fri, or 3 per week) and `log` lists the days you checked in.\n");
    await ui.find(".crhb-head__title");
    expect(await ui.text(".crhb-head__summary")).toBe("Add your first habit below.");

    await ui.click(await ui.byRole("textbox", "New habit"));
    await ui.type("Read");
    await ui.click(await ui.byRole("button", "Add habit"));
    await ui.waitUntil(() => Promise.resolve(existsSync(onDisk("Habits/Read.md"))), { message: "the habit on disk" });
    expect(read("Habits/Read.md")).toBe("---\nrepeat: daily\n---\n");
    const check = await ui.byRole("button", "Read: check in today");
    expect(await ui.hasRole("textbox", "New habit")).toBe(true);
    expect(await desktop.execute<string>(`return document.querySelector(".crhb-add input").value;`)).toBe("");

    const today = dateText(new Date());
    await ui.click(check);
    await ui.waitUntil(() => Promise.resolve(read("Habits/Read.md").includes(today)), { message: "today in the log" });
    expect(read("Habits/Read.md")).toBe(`---\nrepeat: daily\nlog:\n  - ${today}\n---\n`);
    await ui.click(await ui.byRole("button", "Read: checked in today"));
    await ui.waitUntil(() => Promise.resolve(!read("Habits/Read.md").includes("log")), { message: "the log removed" });

    // The grid's focus starts on today; a week back is a past day that Space toggles.
    const lastWeek = new Date();
    lastWeek.setDate(lastWeek.getDate() - 7);
    await ui.click(await ui.find(".crhb-cell.is-today"));
    await ui.waitUntil(() => Promise.resolve(read("Habits/Read.md").includes(today)), { message: "today toggled by a click" });
    await ui.press("ArrowLeft");
    const focused = await ui.focused();
    expect(focused?.name).toMatch(/, missed$/);
    await ui.press("Space");
    await ui.waitUntil(() => Promise.resolve(read("Habits/Read.md").includes(dateText(lastWeek))), { message: "last week toggled by Space" });
    expect(read("Habits/Read.md")).toBe(`---\nrepeat: daily\nlog:\n  - ${dateText(lastWeek)}\n  - ${today}\n---\n`);
    expect(await ui.text(".crhb-head__summary")).toBe("1 of 1 due today done");

    await ui.click(await ui.byRole("button", "Open as database"));
    await ui.waitUntil(`return document.querySelector(".crdb:not(.crdb--loading)") !== null;`, {
      message: "the tracker in the database view",
    });
  });

  it("imports a calendar file into Events without writing over a note", async () => {
    mkdirSync(onDisk("Events"));
    writeFileSync(onDisk("Events/Standup.md"), "Mine\n");
    const { desktop, ui } = await open();
    const file = join(scratchVault.scratch, "cal.ics");
    writeFileSync(
      file,
      [
        "BEGIN:VCALENDAR",
        "BEGIN:VEVENT",
        "SUMMARY:Standup",
        "DTSTART:20250303T090000",
        "DTEND:20250303T091500",
        "RRULE:FREQ=WEEKLY;BYDAY=MO,WE",
        "END:VEVENT",
        "BEGIN:VEVENT",
        "SUMMARY:Offsite",
        "DTSTART;VALUE=DATE:20250310",
        "DTEND;VALUE=DATE:20250312",
        "BEGIN:VALARM",
        "TRIGGER:-PT15M",
        "END:VALARM",
        "END:VEVENT",
        "END:VCALENDAR",
      ].join("\r\n"),
    );
    const dialog = await chooseCalendarFile(desktop, ui, file, '"cal.ics" has 2 events. Each becomes a note in Events/. Existing notes are never overwritten.');
    expect(await desktop.execute<string[]>(`return [...document.querySelectorAll(".crpl-import__list li")].map((li) => li.textContent);`)).toEqual(["Events/Standup 2", "Events/Offsite"]);
    await ui.click(await ui.byRole("button", "Import 2 events", { within: dialog }));
    await ui.waitUntil(async () => (await toasts(desktop)).includes("Imported 2 events into Events/."), { message: "the import notice" });
    expect(readdirSync(onDisk("Events")).sort()).toEqual(["Offsite.md", "Standup 2.md", "Standup.md"]);
    expect(read("Events/Standup.md")).toBe("Mine\n");
    expect(read("Events/Standup 2.md")).toBe("---\nduring:\n  start: 2025-03-03T09:00\n  end: 2025-03-03T09:15\nrepeat: mon, wed\n---\n");
    expect(read("Events/Offsite.md")).toBe("---\nduring:\n  start: 2025-03-10\n  end: 2025-03-11\nremind: 15m\n---\n");
  });
});
