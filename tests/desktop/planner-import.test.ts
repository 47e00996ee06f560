// The calendar import in the real window, into a vault whose events folder
// is spelled "events": the notes go there at once, a moved instance of a
// series becomes its own note beside a skip in the series, a cancelled one
// only skips, and a Windows zone name is read as the zone it names.
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import { chooseCalendarFile } from "./support/calendarImport";

let scratchVault: ScratchVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault.remove();
});

const ZONE = "TZID=Pacific Standard Time";

describe("the calendar import in the real window", () => {
  it("imports a series with a moved and a cancelled instance into the vault's own events folder", async () => {
    scratchVault = makeScratchVault("corvane-planner-import-", "Import vault", { "Welcome.md": "# Welcome\n", "events/Standup.md": "Mine\n" });
    const opened = await openVault(scratchVault);
    app = opened.app;
    const { ui } = opened;
    const file = join(scratchVault.scratch, "team.ics");
    writeFileSync(
      file,
      [
        "BEGIN:VCALENDAR",
        "BEGIN:VEVENT",
        "UID:standup@example.com",
        "SUMMARY:Standup",
        `DTSTART;${ZONE}:20250303T090000`,
        `DTEND;${ZONE}:20250303T091500`,
        "RRULE:FREQ=WEEKLY;COUNT=4",
        "END:VEVENT",
        "BEGIN:VEVENT",
        "UID:standup@example.com",
        `RECURRENCE-ID;${ZONE}:20250310T090000`,
        "SUMMARY:Standup (moved)",
        `DTSTART;${ZONE}:20250311T100000`,
        `DTEND;${ZONE}:20250311T101500`,
        "END:VEVENT",
        "BEGIN:VEVENT",
        "UID:standup@example.com",
        `RECURRENCE-ID;${ZONE}:20250317T090000`,
        "STATUS:CANCELLED",
        `DTSTART;${ZONE}:20250317T090000`,
        "END:VEVENT",
        "END:VCALENDAR",
      ].join("\r\n"),
    );
    const dialog = await chooseCalendarFile(app, ui, file, '"team.ics" has 2 events. Each becomes a note in events/. Existing notes are never overwritten.');
    const started = Date.now();
    await ui.click(await ui.byRole("button", "Import 2 events", { within: dialog }));
    await ui.waitUntil(`return document.querySelector(".crpl-import") === null;`, { message: "the import done", timeoutMs: 10_000 });
    expect(Date.now() - started).toBeLessThan(10_000);
    await ui.waitUntil(`return [...document.querySelectorAll(".cr-toast")].some((toast) => toast.textContent.includes("Imported 2 events into events/."));`, { message: "the import notice" });

    expect(existsSync(join(scratchVault.root, "Events"))).toBe(false);
    expect(readdirSync(join(scratchVault.root, "events")).sort()).toEqual(["Standup (moved).md", "Standup 2.md", "Standup.md"]);
    const read = (name: string) => readFileSync(join(scratchVault.root, "events", name), "utf8");
    expect(read("Standup.md")).toBe("Mine\n");
    // Pacific time is nine hours behind Berlin's in early March, and eight once the US moved its clocks on the 9th.
    expect(read("Standup 2.md")).toBe("---\nduring:\n  start: 2025-03-03T18:00\n  end: 2025-03-03T18:15\nrepeat: weekly\nuntil: 2025-03-24\nskip:\n  - 2025-03-10\n  - 2025-03-17\n---\n");
    expect(read("Standup (moved).md")).toBe("---\nduring:\n  start: 2025-03-11T18:00\n  end: 2025-03-11T18:15\n---\n");
  });
});
