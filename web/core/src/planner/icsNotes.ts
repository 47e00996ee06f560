import { updateFrontmatter } from "@corvane/markdown";
import { sanitizeFileName } from "@corvane/shared-types";
import { isMeetingUrl } from "./meetingLinks";
import { parseIcs, type IcsEvent } from "./icsCalendar";

/** One note an import would create. */
export interface IcsNotePayload {
  readonly suggestedPath: string;
  readonly markdown: string;
}

/** The folder imported events go to. */
export const EVENTS_FOLDER = "Events";
/** Numbered names tried per event before giving up. */
export const MAX_NAME_NUMBER = 9999;
const UNTITLED_EVENT = "Untitled event";
const UNLINKABLE = /[#^|[\]]/g;

/** A text made a safe file name for a note, dropping what links cannot hold; `fallback` when nothing is left. */
export function safeNoteName(text: string, fallback: string): string {
  let name = sanitizeFileName(text.replace(/\.md$/i, "").replace(UNLINKABLE, " "), fallback);
  // Removing leading dots can leave a leading blank ("../x"), which another pass removes.
  for (let next = sanitizeFileName(name, fallback); next !== name; next = sanitizeFileName(name, fallback)) name = next;
  return name;
}

function frontmatterOf(event: IcsEvent): Record<string, unknown> {
  const patch: Record<string, unknown> = Object.create(null);
  patch.during = event.end === undefined ? { start: event.start } : { start: event.start, end: event.end };
  if (event.location !== undefined) patch.location = event.location;
  const meeting = event.url ?? (event.location !== undefined && isMeetingUrl(event.location) ? event.location : undefined);
  if (meeting !== undefined) patch.meeting = meeting;
  if (event.repeat !== undefined) patch.repeat = event.repeat;
  if (event.until !== undefined) patch.until = event.until;
  if (event.skip.length > 0) patch.skip = [...event.skip];
  if (event.remind.length === 1) patch.remind = event.remind[0];
  else if (event.remind.length > 1) patch.remind = [...event.remind];
  return patch;
}

function bodyOf(event: IcsEvent): string {
  const parts: string[] = [];
  if (event.description !== undefined) parts.push(event.description);
  if (event.unsupportedRule !== undefined) parts.push(`Repeats (imported rule, not converted): ${event.unsupportedRule}`);
  return parts.join("\n\n");
}

/** The notes an iCalendar text becomes: one per event, each under a name free in the vault and in this import. */
export function icsToNotes(text: string, options: { folder?: string; exists: (path: string) => boolean }): IcsNotePayload[] {
  const folder = (options.folder ?? EVENTS_FOLDER).replace(/\/+$/, "");
  const prefix = folder === "" ? "" : folder + "/";
  const used = new Set<string>();
  return parseIcs(text).map((event) => {
    const name = safeNoteName(event.summary, UNTITLED_EVENT);
    let path = `${prefix}${name}.md`;
    for (let number = 2; options.exists(path) || used.has(path.toLowerCase()); number++) {
      if (number > MAX_NAME_NUMBER) throw new Error("No free file name");
      path = `${prefix}${name} ${number}.md`;
    }
    used.add(path.toLowerCase());
    const frontmatter = updateFrontmatter("", frontmatterOf(event));
    const body = bodyOf(event);
    return { suggestedPath: path, markdown: body === "" ? frontmatter : `${frontmatter}\n${body}\n` };
  });
}
