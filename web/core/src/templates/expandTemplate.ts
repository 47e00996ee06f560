import { formatDate } from "../dates/formatDate";

/** What a template is expanded with; `date` and `time` default to now. */
export interface TemplateOptions {
  title: string;
  date?: Date;
  time?: Date;
}

/** An expanded template: its text and where the first cursor mark stood (null without one). */
export interface ExpandedTemplate {
  text: string;
  cursorOffset: number | null;
}

const DEFAULT_DATE_FORMAT = "YYYY-MM-DD";
const DEFAULT_TIME_FORMAT = "HH:mm";

function isBlank(character: string | undefined): boolean {
  return character === " " || character === "\t";
}

function isNameCharacter(character: string | undefined): boolean {
  return character !== undefined && /[A-Za-z]/.test(character);
}

/** A mark read at a "{{": its name, its format (undefined without a colon) and where it ends. */
interface Mark {
  name: string;
  format: string | undefined;
  end: number;
}

/**
 * Reads the mark that starts at `start` ("{{"), or null when none is there.
 * A format runs to the next brace, so every scan stops at the next "{" or "}":
 * a text with many marks, closed or not, is read in linear time.
 */
function readMark(text: string, start: number): Mark | null {
  let at = start + 2;
  while (isBlank(text[at])) at++;
  const nameStart = at;
  while (isNameCharacter(text[at])) at++;
  const name = text.slice(nameStart, at);
  if (name === "") return null;
  while (isBlank(text[at])) at++;
  let format: string | undefined;
  if (text[at] === ":") {
    const formatStart = at + 1;
    while (at < text.length && text[at] !== "{" && text[at] !== "}") at++;
    format = text.slice(formatStart, at);
  }
  if (text[at] !== "}" || text[at + 1] !== "}") return null;
  return { name, format, end: at + 2 };
}

/**
 * Fills a template's marks: {{title}}, {{date}} and {{date:FORMAT}}, {{time}}
 * and {{time:FORMAT}}, and {{cursor}}, whose first occurrence gives the cursor
 * offset. Blanks may stand inside the braces and around the colon; other marks
 * (and other letter cases) stay as they are. Throws only for an invalid date.
 */
export function expandTemplate(template: string, options: TemplateOptions): ExpandedTemplate {
  const now = new Date();
  const date = options.date ?? now;
  const time = options.time ?? options.date ?? now;
  let output = "";
  let cursorOffset: number | null = null;
  let copied = 0;
  let search = 0;
  for (;;) {
    const start = template.indexOf("{{", search);
    if (start < 0) break;
    const mark = readMark(template, start);
    let replacement: string | null = null;
    if (mark) {
      const format = mark.format?.trim();
      if (mark.name === "title" && mark.format === undefined) replacement = options.title;
      else if (mark.name === "date") replacement = formatDate(date, format || DEFAULT_DATE_FORMAT);
      else if (mark.name === "time") replacement = formatDate(time, format || DEFAULT_TIME_FORMAT);
      else if (mark.name === "cursor" && mark.format === undefined) replacement = "";
    }
    if (!mark || replacement === null) {
      search = start + 1;
      continue;
    }
    output += template.slice(copied, start);
    if (mark.name === "cursor" && cursorOffset === null) cursorOffset = output.length;
    output += replacement;
    copied = mark.end;
    search = mark.end;
  }
  output += template.slice(copied);
  return { text: output, cursorOffset };
}
