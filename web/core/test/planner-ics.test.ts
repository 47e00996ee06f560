import { describe, expect, it } from "vitest";
import { parseFrontmatter } from "@corvane/markdown";
import { icsToNotes, parseIcs, parseIcsDuration, type IcsEvent } from "../src/index";

function calendar(...events: string[]): string {
  return ["BEGIN:VCALENDAR", "VERSION:2.0", ...events.map((event) => `BEGIN:VEVENT\r\n${event}\r\nEND:VEVENT`), "END:VCALENDAR"].join("\r\n");
}

function one(event: string): IcsEvent {
  const events = parseIcs(calendar(event));
  expect(events).toHaveLength(1);
  return events[0];
}

describe("reading calendar files", () => {
  it.each([
    ["DTSTART;VALUE=DATE:20250310\nDTEND;VALUE=DATE:20250311", { start: "2025-03-10", allDay: true, end: undefined }],
    ["DTSTART:20250310\nDURATION:P3D", { start: "2025-03-10", end: "2025-03-12" }],
    ["DTSTART;TZID=America/New_York:20250310T090000\nDURATION:PT45M", { start: "2025-03-10T14:00", end: "2025-03-10T14:45", allDay: false }],
    ["DTSTART;TZID=\"/citadel.org/20250101_1/Europe/London\":20250310T090000", { start: "2025-03-10T10:00" }],
    ["DTSTART;TZID=Mars/Olympus:20250310T090000", { start: "2025-03-10T09:00" }],
    ["DTSTART;TZID=Pacific Standard Time:20250310T090000\nDTEND;TZID=Pacific Standard Time:20250310T100000", { start: "2025-03-10T17:00", end: "2025-03-10T18:00" }],
    ["DTSTART;TZID=\"W. Europe Standard Time\":20250310T090000", { start: "2025-03-10T09:00" }],
    ["DTSTART;TZID=Tokyo Standard Time:20250310T090000", { start: "2025-03-10T01:00" }],
    ["DTSTART;TZID=Mars Standard Time:20250310T090000", { start: "2025-03-10T09:00" }],
    ["DTSTART:20250310T080000Z\nDTEND:20250310T070000Z", { start: "2025-03-10T09:00", end: undefined }],
    ["DTSTART:20250330T003000Z\nDTEND:20250330T013000Z", { start: "2025-03-30T01:30", end: "2025-03-30T03:30" }],
  ])("%s", (lines, expected) => {
    const event = one(lines.replace(/\n/g, "\r\n"));
    for (const [key, value] of Object.entries(expected)) expect(event[key as keyof IcsEvent]).toEqual(value);
  });

  it.each([
    ["FREQ=WEEKLY;COUNT=4", "20250303T090000", { repeat: "weekly", until: "2025-03-24" }],
    ["FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;UNTIL=20250601T000000Z", "20250303T090000", { repeat: "every 2 weeks on mon, thu", until: "2025-06-01" }],
    ["FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA,SU", "20250303T090000", { repeat: "daily" }],
    ["FREQ=MONTHLY;BYDAY=-1FR", "20250328T090000", { repeat: "monthly on last fri" }],
    ["FREQ=MONTHLY;BYDAY=FR;BYSETPOS=2", "20250314T090000", { repeat: "monthly on 2nd fri" }],
    ["FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=3", "20250303T090000", { repeat: "yearly" }],
    ["FREQ=DAILY;COUNT=999999999", "20250303T090000", { repeat: "daily", until: undefined }],
  ])("converts %s", (rule, start, expected) => {
    const event = one(`DTSTART:${start}\r\nRRULE:${rule}`);
    expect(event.unsupportedRule).toBeUndefined();
    for (const [key, value] of Object.entries(expected)) expect(event[key as keyof IcsEvent]).toEqual(value);
  });

  it.each(["FREQ=DAILY;BYHOUR=9", "FREQ=DAILY;INTERVAL=1000", "FREQ=WEEKLY;BYDAY=2MO", "FREQ=MONTHLY;BYMONTHDAY=4", "FREQ=HOURLY", "FREQ=MONTHLY;BYDAY=MO,TU"])(
    "keeps %s as text",
    (rule) => {
      const event = one(`DTSTART:20250303T090000\r\nRRULE:${rule}`);
      expect([event.repeat, event.unsupportedRule]).toEqual([undefined, rule]);
    },
  );

  it("moves weekdays with a start the zone conversion moved to another day", () => {
    const weekly = one("DTSTART;TZID=America/New_York:20250310T200000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO");
    expect([weekly.start, weekly.repeat]).toEqual(["2025-03-11T01:00", "tue"]);
    const monthly = one("DTSTART;TZID=America/New_York:20250310T200000\r\nRRULE:FREQ=MONTHLY");
    expect(monthly.unsupportedRule).toBe("FREQ=MONTHLY");
  });

  it("reads texts, exceptions, alarms and skips what it cannot use", () => {
    const text = calendar(
      [
        "DTSTART:20250303T090000",
        "SUMMARY:Team\\, weekly\\nsync",
        "DESCRIPTION:<script>alert(1)</script>\\nline two",
        "LOCATION:https://meet.example/room",
        "URL:javascript:alert(1)",
        "EXDATE:20250310T090000,20250317T090000",
        "EXDATE;VALUE=DATE:20250303",
        "BEGIN:VALARM",
        "TRIGGER:-PT15M",
        "END:VALARM",
        "BEGIN:VALARM",
        "TRIGGER;RELATED=END:-PT5M",
        "END:VALARM",
        "BEGIN:VALARM",
        "TRIGGER:-P1D",
        "END:VALARM",
        "BEGIN:VALARM",
        "TRIGGER:PT0S",
        "END:VALARM",
        "BEGIN:VALARM",
        "TRIGGER;VALUE=DATE-TIME:20250302T170000Z",
        "END:VALARM",
        "BEGIN:X-NESTED",
        "BEGIN:VEVENT",
        "SUMMARY:Hidden",
        "END:VEVENT",
        "END:X-NESTED",
      ].join("\r\n"),
      "SUMMARY:No start",
      " \r\n",
    );
    const events = parseIcs(text);
    expect(events).toHaveLength(1);
    expect(events[0]).toMatchObject({
      summary: "Team, weekly\nsync",
      description: "<script>alert(1)</script>\nline two",
      location: "https://meet.example/room",
      skip: ["2025-03-03", "2025-03-10", "2025-03-17"],
      remind: ["15m", "1d", "0m", "2025-03-02T18:00"],
    });
    expect(events[0].url).toBeUndefined();
  });

  it("folds moved and cancelled instances into their series", () => {
    const series = "UID:standup-1\r\nSUMMARY:Standup\r\nDTSTART;TZID=Pacific Standard Time:20250303T090000\r\nDTEND;TZID=Pacific Standard Time:20250303T093000\r\nRRULE:FREQ=WEEKLY;UNTIL=20250331\r\nEXDATE;TZID=Pacific Standard Time:20250324T090000";
    const events = parseIcs(
      calendar(
        // Moved before its series in the file, a day later and an hour later.
        "UID:standup-1\r\nRECURRENCE-ID;TZID=Pacific Standard Time:20250310T090000\r\nSUMMARY:Standup (moved)\r\nDTSTART;TZID=Pacific Standard Time:20250311T100000\r\nDTEND;TZID=Pacific Standard Time:20250311T103000\r\nRRULE:FREQ=DAILY",
        series,
        "UID:standup-1\r\nRECURRENCE-ID;TZID=Pacific Standard Time:20250317T090000\r\nSTATUS:CANCELLED\r\nSUMMARY:Standup\r\nDTSTART;TZID=Pacific Standard Time:20250317T090000",
        // Not a day of the series' range: imported, but the series is left as it is.
        "UID:standup-1\r\nRECURRENCE-ID;TZID=Pacific Standard Time:20250505T090000\r\nSUMMARY:Standup (late)\r\nDTSTART;TZID=Pacific Standard Time:20250506T090000",
        // Its series is not in the file: the instance alone.
        "UID:elsewhere\r\nRECURRENCE-ID:20250312T090000\r\nSUMMARY:Review\r\nDTSTART:20250313T140000",
        "UID:elsewhere\r\nRECURRENCE-ID:20250319T090000\r\nSTATUS:CANCELLED\r\nDTSTART:20250319T090000",
        "UID:broken\r\nRECURRENCE-ID:not a date\r\nSUMMARY:Broken\r\nDTSTART:20250313T140000",
      ),
    );
    expect(events.map(({ summary, start, end, repeat, until, skip }) => ({ summary, start, end, repeat, until, skip }))).toEqual([
      { summary: "Standup (moved)", start: "2025-03-11T18:00", end: "2025-03-11T18:30", repeat: undefined, until: undefined, skip: [] },
      { summary: "Standup", start: "2025-03-03T18:00", end: "2025-03-03T18:30", repeat: "weekly", until: "2025-03-31", skip: ["2025-03-10", "2025-03-17", "2025-03-24"] },
      { summary: "Standup (late)", start: "2025-05-06T18:00", end: undefined, repeat: undefined, until: undefined, skip: [] },
      { summary: "Review", start: "2025-03-13T14:00", end: undefined, repeat: undefined, until: undefined, skip: [] },
      { summary: "Broken", start: "2025-03-13T14:00", end: undefined, repeat: undefined, until: undefined, skip: [] },
    ]);
  });

  it("survives deep nesting, long lines and files that are not calendars", () => {
    const deep = ["BEGIN:VCALENDAR", ...Array.from({ length: 100_000 }, () => "BEGIN:X"), ...Array.from({ length: 100_000 }, () => "END:X"), "BEGIN:VEVENT", "DTSTART:20250303", `SUMMARY:${"x".repeat(1_000_000)}`, "END:VEVENT", "END:VCALENDAR"];
    expect(parseIcs(deep.join("\n"))).toHaveLength(1);
    expect(() => parseIcs("%PDF-1.7 binary")).toThrow("it has no BEGIN:VCALENDAR");
    expect([parseIcsDuration("P"), parseIcsDuration("PT"), parseIcsDuration("-P1W2DT3H4M59S")]).toEqual([null, null, -(9 * 1440 + 184)]);
  });
});

describe("calendar notes", () => {
  it("names notes safely and never twice, in Events", () => {
    const taken = new Set(["events/sync.md"]);
    const notes = icsToNotes(
      calendar(
        "SUMMARY:Sync\r\nDTSTART:20250303",
        "SUMMARY:sync\r\nDTSTART:20250304",
        "SUMMARY:../../x\r\nDTSTART:20250303",
        "SUMMARY:.corvane/x\r\nDTSTART:20250303",
        "SUMMARY:a\\\\b\r\nDTSTART:20250303",
        "SUMMARY:con\r\nDTSTART:20250303",
        "SUMMARY:\r\nDTSTART:20250303",
      ),
      { folder: "Events/", exists: (path) => taken.has(path.toLowerCase()) },
    );
    expect(notes.map((note) => note.suggestedPath)).toEqual([
      "Events/Sync 2.md",
      "Events/sync 3.md",
      "Events/x.md",
      "Events/corvane x.md",
      "Events/a b.md",
      "Events/_con.md",
      "Events/Untitled event.md",
    ]);
  });

  it("writes the planner's frontmatter and the body", () => {
    const [note] = icsToNotes(
      calendar("SUMMARY:Call\r\nDTSTART:20250303T090000\r\nDTEND:20250303T100000\r\nLOCATION:Room 2\r\nURL:https://meet.example/x\r\nRRULE:FREQ=DAILY;BYHOUR=9\r\nDESCRIPTION:Agenda\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\nEND:VALARM"),
      { exists: () => false },
    );
    expect(note.suggestedPath).toBe("Events/Call.md");
    const { data } = parseFrontmatter(note.markdown);
    expect(data).toEqual({ during: { start: "2025-03-03T09:00", end: "2025-03-03T10:00" }, location: "Room 2", meeting: "https://meet.example/x", remind: "15m" });
    expect(note.markdown.endsWith("---\n\nAgenda\n\nRepeats (imported rule, not converted): FREQ=DAILY;BYHOUR=9\n")).toBe(true);
    const [allDay] = icsToNotes(calendar("DTSTART;VALUE=DATE:20250310\r\nDTEND;VALUE=DATE:20250311"), { exists: () => false });
    expect(allDay.markdown).toBe("---\nduring:\n  start: 2025-03-10\n---\n");
  });
});
