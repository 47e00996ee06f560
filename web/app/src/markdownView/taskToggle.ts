// Ticking a task box in the reading view edits the task's line in the note.

const TASK_LINE = /^(\s*(?:>\s*)*(?:[-*+]|\d+[.)])\s+\[)(.)(\])/;

/** The line with its task box set to checked or unchecked, or null when the line holds no task box. */
export function toggledTaskLine(line: string, checked: boolean): string | null {
  const match = TASK_LINE.exec(line);
  if (match === null) return null;
  return match[1] + (checked ? "x" : " ") + match[3] + line.slice(match[0].length);
}
