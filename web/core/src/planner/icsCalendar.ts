import { findIana } from "windows-iana";
import { dayNumber, dayParts, dayText, minuteNumber, minuteText, DAY_MINUTES } from "./calendarDays";
import { isMeetingUrl } from "./meetingLinks";
import { nthOccurrence, repeatToText, type RepeatRule } from "./repeatRules";

/** One event read from an iCalendar file. */
export interface IcsEvent {
  readonly summary: string;
  /** "YYYY-MM-DD" or "YYYY-MM-DDTHH:mm" in local wall time. */
  readonly start: string;
  readonly allDay: boolean;
  readonly end?: string;
  readonly uid?: string;
  readonly location?: string;
  readonly description?: string;
  /** Only a valid meeting link. */
  readonly url?: string;
  /** A planner repeat text. */
  readonly repeat?: string;
  readonly until?: string;
  readonly skip: readonly string[];
  readonly remind: readonly string[];
  /** The RRULE as written, when the planner cannot express it. */
  readonly unsupportedRule?: string;
}

interface ContentLine {
  readonly name: string;
  readonly params: ReadonlyMap<string, string>;
  readonly value: string;
}

interface RawEvent {
  lines: ContentLine[];
  alarms: ContentLine[][];
}

/** A parsed date-time: the local wall-time text and how many days the zone conversion moved it. */
interface IcsMoment {
  readonly text: string;
  readonly allDay: boolean;
  readonly dayShift: number;
}

const UNTITLED_EVENT = "Untitled event";
const RULE_PARTS = new Set(["FREQ", "INTERVAL", "BYDAY", "UNTIL", "COUNT", "WKST", "BYSETPOS", "BYMONTHDAY", "BYMONTH"]);
const ICS_DAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"];
const MAX_RULE_INTERVAL = 999;
const DATE_ONLY = /^(\d{4})(\d{2})(\d{2})$/;
const DATE_TIME = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})?(Z)?$/;
const DURATION = /^([+-])?P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/;
const BYDAY_ENTRY = /^([+-]?\d{1,2})?(MO|TU|WE|TH|FR|SA|SU)$/;
const REGION_CITY = /([A-Za-z_]+\/[A-Za-z_]+(?:\/[A-Za-z_]+)?)$/;

function splitOutsideQuotes(text: string, separator: string, first: boolean): string[] {
  const parts: string[] = [];
  let quoted = false;
  let start = 0;
  for (let index = 0; index < text.length; index++) {
    const character = text[index];
    if (character === '"') quoted = !quoted;
    else if (character === separator && !quoted) {
      parts.push(text.slice(start, index));
      start = index + 1;
      if (first) break;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

function contentLines(text: string): ContentLine[] {
  const unfolded = text.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n").replace(/\n[ \t]/g, "");
  const lines: ContentLine[] = [];
  for (const line of unfolded.split("\n")) {
    if (line === "") continue;
    const [head, ...rest] = splitOutsideQuotes(line, ":", true);
    if (rest.length === 0 || head === "") continue;
    const [name, ...rawParams] = splitOutsideQuotes(head, ";", false);
    const params = new Map<string, string>();
    for (const param of rawParams) {
      const equals = param.indexOf("=");
      if (equals === -1) continue;
      params.set(param.slice(0, equals).toUpperCase(), param.slice(equals + 1).replace(/^"|"$/g, ""));
    }
    lines.push({ name: name.toUpperCase(), params, value: rest.join(":") });
  }
  return lines;
}

/** A TEXT value with its escapes resolved. */
export function unescapeIcsText(value: string): string {
  return value.replace(/\\([nN,;\\])/g, (_, character: string) => (character === "n" || character === "N" ? "\n" : character));
}

function zoneKnown(zone: string): boolean {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

/** A Windows zone name ("W. Europe Standard Time") as the IANA zone it stands for, when the table knows it. */
function windowsZone(tzid: string): string | null {
  const [zone] = findIana(tzid.trim());
  return zone !== undefined && zoneKnown(zone) ? zone : null;
}

function findZone(tzid: string): string | null {
  if (zoneKnown(tzid)) return tzid;
  const windows = windowsZone(tzid);
  if (windows !== null) return windows;
  const region = REGION_CITY.exec(tzid);
  return region && zoneKnown(region[1]) ? region[1] : null;
}

const zoneFormats = new Map<string, Intl.DateTimeFormat>();

function zoneOffsetMs(zone: string, instant: number): number {
  let format = zoneFormats.get(zone);
  if (!format) {
    format = new Intl.DateTimeFormat("en-US", { timeZone: zone, hourCycle: "h23", year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", second: "2-digit" });
    zoneFormats.set(zone, format);
  }
  const parts: Record<string, number> = {};
  for (const part of format.formatToParts(new Date(instant))) if (part.type !== "literal") parts[part.type] = Number(part.value);
  const wall = Date.UTC(parts.year, parts.month - 1, parts.day, parts.hour % 24, parts.minute, parts.second);
  return wall - Math.floor(instant / 1000) * 1000;
}

function localMinute(instant: number): number {
  const date = new Date(instant);
  return (Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / 86_400_000) * DAY_MINUTES + date.getHours() * 60 + date.getMinutes();
}

/** A DATE or DATE-TIME value as local wall time, or null. */
export function parseIcsDateTime(value: string, params: ReadonlyMap<string, string> = new Map()): IcsMoment | null {
  const trimmed = value.trim();
  const dateOnly = DATE_ONLY.exec(trimmed);
  if (params.get("VALUE")?.toUpperCase() === "DATE" || dateOnly) {
    if (!dateOnly) return null;
    const text = `${dateOnly[1]}-${dateOnly[2]}-${dateOnly[3]}`;
    return Number.isNaN(dayNumber(text)) ? null : { text, allDay: true, dayShift: 0 };
  }
  const match = DATE_TIME.exec(trimmed);
  if (!match) return null;
  const date = `${match[1]}-${match[2]}-${match[3]}`;
  const hours = Number(match[4]);
  const minutes = Number(match[5]);
  const day = dayNumber(date);
  if (Number.isNaN(day) || hours > 23 || minutes > 59) return null;
  const written = day * DAY_MINUTES + hours * 60 + minutes;
  const wallMs = written * 60_000 + Number(match[6] ?? 0) * 1000;
  let instant: number | null = null;
  if (match[7] === "Z") instant = wallMs;
  else {
    const tzid = params.get("TZID");
    const zone = tzid === undefined ? null : findZone(tzid);
    if (zone !== null) {
      const offset = zoneOffsetMs(zone, wallMs);
      instant = wallMs - offset;
      const corrected = zoneOffsetMs(zone, instant);
      if (corrected !== offset) instant = wallMs - corrected;
    }
  }
  if (instant === null) return { text: minuteText(written), allDay: false, dayShift: 0 };
  const local = localMinute(instant);
  return { text: minuteText(local), allDay: false, dayShift: Math.floor(local / DAY_MINUTES) - day };
}

/** A DURATION value in whole minutes, or null. */
export function parseIcsDuration(value: string): number | null {
  const trimmed = value.trim();
  const match = DURATION.exec(trimmed);
  if (!match || /P$|T$/.test(trimmed)) return null;
  const [, sign, weeks, days, hours, minutes, seconds] = match;
  const wholeDays = Number(weeks ?? 0) * 7 + Number(days ?? 0);
  const total = wholeDays * DAY_MINUTES + Number(hours ?? 0) * 60 + Number(minutes ?? 0) + Math.floor(Number(seconds ?? 0) / 60);
  return sign === "-" ? -total : total;
}

/** An RRULE converted to a planner repeat, with its last day; null when the planner cannot express it. */
export function convertRrule(text: string, start: IcsMoment): { repeat: string; until?: string } | null {
  const parts = new Map<string, string>();
  for (const piece of text.split(";")) {
    if (piece.trim() === "") continue;
    const equals = piece.indexOf("=");
    if (equals === -1) return null;
    const name = piece.slice(0, equals).trim().toUpperCase();
    if (!RULE_PARTS.has(name) || parts.has(name)) return null;
    parts.set(name, piece.slice(equals + 1).trim().toUpperCase());
  }
  const freq = parts.get("FREQ");
  const intervalText = parts.get("INTERVAL") ?? "1";
  if (!/^\d+$/.test(intervalText)) return null;
  const interval = Number(intervalText);
  if (interval < 1 || interval > MAX_RULE_INTERVAL) return null;
  const startDay = dayNumber(start.text);
  const { month, date } = dayParts(startDay);
  const monthDay = parts.get("BYMONTHDAY");
  if (monthDay !== undefined && Number(monthDay) !== date - start.dayShift) return null;
  const byMonth = parts.get("BYMONTH");
  if (byMonth !== undefined && (freq !== "YEARLY" || Number(byMonth) !== month)) return null;
  const entries: { ordinal: number | null; weekday: number }[] = [];
  const byDay = parts.get("BYDAY");
  if (byDay !== undefined) {
    for (const entry of byDay.split(",")) {
      const match = BYDAY_ENTRY.exec(entry.trim());
      if (!match) return null;
      entries.push({ ordinal: match[1] === undefined ? null : Number(match[1]), weekday: ICS_DAYS.indexOf(match[2]) });
    }
  }
  const setPos = parts.get("BYSETPOS");
  const hasOrdinals = entries.some((entry) => entry.ordinal !== null);
  // A zone conversion that moved the start to another day moves its weekdays with it.
  const shiftedDays = () => [...new Set(entries.map((entry) => (((entry.weekday + start.dayShift) % 7) + 7) % 7))].sort((a, b) => a - b);
  let rule: RepeatRule;
  switch (freq) {
    case "DAILY":
      if (setPos !== undefined || hasOrdinals) return null;
      if (entries.length === 0) rule = { freq: "daily", interval };
      else if (interval !== 1) return null;
      else {
        const days = shiftedDays();
        rule = days.length === 7 ? { freq: "daily", interval: 1 } : { freq: "weekly", interval: 1, days };
      }
      break;
    case "WEEKLY":
      if (setPos !== undefined || hasOrdinals) return null;
      rule = entries.length === 0 ? { freq: "weekly", interval } : { freq: "weekly", interval, days: shiftedDays() };
      break;
    case "MONTHLY": {
      if (start.dayShift !== 0) return null;
      if (entries.length === 0) {
        if (setPos !== undefined) return null;
        rule = { freq: "monthly", interval };
        break;
      }
      if (entries.length !== 1) return null;
      const [entry] = entries;
      if (entry.ordinal !== null && setPos !== undefined) return null;
      const n = entry.ordinal ?? (setPos !== undefined && /^[+-]?\d+$/.test(setPos) ? Number(setPos) : NaN);
      if (!(n === -1 || (n >= 1 && n <= 5))) return null;
      rule = { freq: "monthly", interval, nth: { n, weekday: entry.weekday } };
      break;
    }
    case "YEARLY":
      if (start.dayShift !== 0 || entries.length > 0 || setPos !== undefined) return null;
      rule = { freq: "yearly", interval };
      break;
    default:
      return null;
  }
  const result: { repeat: string; until?: string } = { repeat: repeatToText(rule) };
  const until = parts.get("UNTIL");
  const count = parts.get("COUNT");
  if (until !== undefined) {
    const day = DATE_ONLY.exec(until.slice(0, 8));
    if (!day || Number.isNaN(dayNumber(`${day[1]}-${day[2]}-${day[3]}`))) return null;
    result.until = `${day[1]}-${day[2]}-${day[3]}`;
  } else if (count !== undefined) {
    if (!/^\d+$/.test(count)) return null;
    const last = nthOccurrence(rule, startDay, Number(count));
    if (last !== null) result.until = dayText(last);
  }
  return result;
}

function reminderText(minutesBefore: number): string {
  if (minutesBefore === 0) return "0m";
  if (minutesBefore % DAY_MINUTES === 0) return `${minutesBefore / DAY_MINUTES}d`;
  if (minutesBefore % 60 === 0) return `${minutesBefore / 60}h`;
  return `${minutesBefore}m`;
}

function alarmReminder(alarm: readonly ContentLine[]): string | null {
  const trigger = alarm.find((line) => line.name === "TRIGGER");
  if (!trigger || trigger.params.get("RELATED")?.toUpperCase() === "END") return null;
  if (trigger.params.get("VALUE")?.toUpperCase() === "DATE-TIME") {
    const moment = parseIcsDateTime(trigger.value, trigger.params);
    return moment === null || moment.allDay ? null : moment.text;
  }
  const minutes = parseIcsDuration(trigger.value);
  return minutes === null || minutes > 0 ? null : reminderText(-minutes);
}

function first(lines: readonly ContentLine[], name: string): ContentLine | undefined {
  return lines.find((line) => line.name === name);
}

function textOf(lines: readonly ContentLine[], name: string): string | undefined {
  const line = first(lines, name);
  if (!line) return undefined;
  const text = unescapeIcsText(line.value).trim();
  return text === "" ? undefined : text;
}

/** A changed instance of a series: the date it was moved away from, and the instance as an event of its own (null when cancelled). */
interface MovedInstance {
  readonly uid: string | undefined;
  /** Null when the RECURRENCE-ID cannot be read: the instance is then imported without touching a series. */
  readonly originalDay: string | null;
  readonly event: IcsEvent | null;
}

function assemble(raw: RawEvent, instance = false): IcsEvent | null {
  const { lines } = raw;
  const startLine = first(lines, "DTSTART");
  const start = startLine ? parseIcsDateTime(startLine.value, startLine.params) : null;
  if (!start) return null;
  const endLine = first(lines, "DTEND");
  const endMoment = endLine ? parseIcsDateTime(endLine.value, endLine.params) : null;
  const durationLine = first(lines, "DURATION");
  const duration = durationLine ? parseIcsDuration(durationLine.value) : null;
  let end: string | undefined;
  if (start.allDay) {
    const startDay = dayNumber(start.text);
    let last = startDay;
    if (endMoment) last = dayNumber(endMoment.text) - (endMoment.allDay || endMoment.text.endsWith("T00:00") ? 1 : 0);
    else if (duration !== null) last = startDay + Math.ceil(duration / DAY_MINUTES) - 1;
    if (last > startDay) end = dayText(last);
  } else {
    const startMinute = minuteNumber(start.text);
    let endMinute: number | null = null;
    if (endMoment) endMinute = minuteNumber(endMoment.text);
    else if (duration !== null && duration > 0) endMinute = startMinute + duration;
    if (endMinute !== null && endMinute > startMinute) end = minuteText(endMinute);
  }
  const event: { -readonly [K in keyof IcsEvent]: IcsEvent[K] } = {
    summary: textOf(lines, "SUMMARY") ?? UNTITLED_EVENT,
    start: start.text,
    allDay: start.allDay,
    skip: [],
    remind: [],
  };
  if (end !== undefined) event.end = end;
  const uid = textOf(lines, "UID");
  if (uid !== undefined) event.uid = uid;
  const location = textOf(lines, "LOCATION");
  if (location !== undefined) event.location = location;
  const description = textOf(lines, "DESCRIPTION");
  if (description !== undefined) event.description = description;
  const url = first(lines, "URL")?.value.trim();
  if (url !== undefined && isMeetingUrl(url)) event.url = url;
  const remind: string[] = [];
  for (const alarm of raw.alarms) {
    const reminder = alarmReminder(alarm);
    if (reminder !== null && !remind.includes(reminder)) remind.push(reminder);
  }
  event.remind = remind;
  // A changed instance stands for one occurrence: it neither repeats nor skips.
  if (instance) return event;
  const rrule = first(lines, "RRULE");
  if (rrule) {
    const converted = convertRrule(rrule.value, start);
    if (converted === null) event.unsupportedRule = rrule.value;
    else {
      event.repeat = converted.repeat;
      if (converted.until !== undefined) event.until = converted.until;
    }
  }
  const skip = new Set<string>();
  for (const line of lines) {
    if (line.name !== "EXDATE") continue;
    for (const value of line.value.split(",")) {
      const moment = parseIcsDateTime(value, line.params);
      if (moment) skip.add(moment.text.slice(0, 10));
    }
  }
  event.skip = [...skip].sort();
  return event;
}

/** The events of an iCalendar text, in file order; events that cannot be read are left out. */
export function parseIcs(text: string): IcsEvent[] {
  const lines = contentLines(text);
  if (!lines.some((line) => line.name === "BEGIN" && line.value.trim().toUpperCase() === "VCALENDAR")) {
    throw new Error("it has no BEGIN:VCALENDAR");
  }
  const events: IcsEvent[] = [];
  const moved: { at: number; instance: MovedInstance }[] = [];
  let event: RawEvent | null = null;
  let alarm: ContentLine[] | null = null;
  // Components the planner does not read are skipped by counting depth, so any nesting is safe.
  let skipping = 0;
  for (const line of lines) {
    const value = line.value.trim().toUpperCase();
    if (skipping > 0) {
      if (line.name === "BEGIN") skipping++;
      else if (line.name === "END") skipping--;
      continue;
    }
    if (line.name === "BEGIN") {
      if (value === "VEVENT" && event === null) event = { lines: [], alarms: [] };
      else if (value === "VALARM" && event !== null && alarm === null) alarm = [];
      else if (value === "VCALENDAR" && event === null) continue;
      else skipping = 1;
      continue;
    }
    if (line.name === "END") {
      if (value === "VALARM" && alarm !== null) {
        event!.alarms.push(alarm);
        alarm = null;
      } else if (value === "VEVENT" && event !== null) {
        if (first(event.lines, "RECURRENCE-ID")) moved.push({ at: events.length, instance: movedInstance(event) });
        else {
          const assembled = assemble(event);
          if (assembled) events.push(assembled);
        }
        event = null;
        alarm = null;
      }
      continue;
    }
    if (alarm !== null) alarm.push(line);
    else if (event !== null) event.lines.push(line);
  }
  return moved.length === 0 ? events : withMovedInstances(events, moved);
}

/** A changed instance: an event with a RECURRENCE-ID. */
function movedInstance(raw: RawEvent): MovedInstance {
  const recurrence = first(raw.lines, "RECURRENCE-ID")!;
  const original = parseIcsDateTime(recurrence.value, recurrence.params);
  const cancelled = first(raw.lines, "STATUS")?.value.trim().toUpperCase() === "CANCELLED";
  return { uid: textOf(raw.lines, "UID"), originalDay: original?.text.slice(0, 10) ?? null, event: cancelled ? null : assemble(raw, true) };
}

/**
 * Folds changed instances into their series: the series skips the day each
 * was moved away from (when that day lies in the series' range), and each
 * instance that was not cancelled becomes an event of its own, in file order.
 * An instance whose series the file does not hold is still imported as an event.
 */
function withMovedInstances(events: readonly IcsEvent[], moved: readonly { at: number; instance: MovedInstance }[]): IcsEvent[] {
  const seriesOf = new Map<string, number>();
  events.forEach((event, index) => {
    if (event.uid !== undefined && event.repeat !== undefined && !seriesOf.has(event.uid)) seriesOf.set(event.uid, index);
  });
  const skips = new Map<number, Set<string>>();
  for (const { instance } of moved) {
    const index = instance.uid === undefined ? undefined : seriesOf.get(instance.uid);
    const day = instance.originalDay;
    if (index === undefined || day === null) continue;
    const series = events[index];
    if (day < series.start.slice(0, 10) || (series.until !== undefined && day > series.until)) continue;
    let skip = skips.get(index);
    if (!skip) skips.set(index, (skip = new Set(series.skip)));
    skip.add(day);
  }
  const result: IcsEvent[] = [];
  let next = 0;
  for (const [index, event] of events.entries()) {
    for (; next < moved.length && moved[next].at === index; next++) if (moved[next].instance.event) result.push(moved[next].instance.event!);
    const skip = skips.get(index);
    result.push(skip ? { ...event, skip: [...skip].sort() } : event);
  }
  for (; next < moved.length; next++) if (moved[next].instance.event) result.push(moved[next].instance.event!);
  return result;
}
