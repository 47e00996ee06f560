/** One template of the built-in set that the settings screen can add to the templates folder. */
export interface BuiltInTemplate {
  readonly id: string;
  readonly name: string;
  readonly fileName: string;
  readonly description: string;
  readonly content: string;
}

/** A section of a built-in template: its heading and body lines; an empty body leaves one empty line. */
type Section = readonly [heading: string, ...body: string[]];

const TASK = "- [ ]";
const BULLET = "-";
const NUMBERED = "1.";
const QUOTE = ">";

/**
 * Builds a template in the one shape they all share: frontmatter (with a block
 * list of one tag), an empty line, the title heading, an empty line, optional
 * lead lines followed by an empty line, then the sections separated by empty
 * lines. A last section given as its heading alone ends the text after it.
 */
function template(
  frontmatter: readonly string[],
  tag: string,
  heading: string,
  lead: readonly string[],
  sections: readonly Section[],
  endsAtLastHeading = false,
): string {
  const lines = ["---", ...frontmatter, "tags:", `  - ${tag}`, "---", "", `# ${heading}`, ""];
  if (lead.length > 0) lines.push(...lead, "");
  sections.forEach(([title, ...body], index) => {
    if (index > 0) lines.push("");
    lines.push(`## ${title}`);
    const last = index === sections.length - 1;
    if (last && endsAtLastHeading) return;
    lines.push(...(body.length === 0 ? [""] : body));
  });
  return lines.join("\n") + "\n";
}

const DATE = '"{{date:YYYY-MM-DD}}"';
const LONG_DATE = "{{date:dddd, MMMM D, YYYY}}";

/** The nine built-in templates, in the order they are listed and installed. */
export const BUILT_IN_TEMPLATES: readonly BuiltInTemplate[] = [
  {
    id: "daily-note",
    name: "Daily note",
    fileName: "Daily note.md",
    description: "A day plan with focus, tasks, notes and a short review.",
    content: template(["type: daily", `date: ${DATE}`], "daily", LONG_DATE, [], [
      ["Focus", "- {{cursor}}"],
      ["Tasks", TASK, TASK, TASK],
      ["Notes"],
      ["Wins and gratitude", BULLET],
      ["Tomorrow", TASK],
    ]),
  },
  {
    id: "meeting-note",
    name: "Meeting note",
    fileName: "Meeting note.md",
    description: "Agenda, discussion, decisions and action items with owners.",
    content: template(
      ["type: meeting", `date: ${DATE}`, 'time: "{{time:HH:mm}}"', "attendees: []", "project:"],
      "meeting",
      "{{title}}",
      [`**When:** ${LONG_DATE} at {{time:HH:mm}}`, "**Attendees:**"],
      [["Agenda", "1. {{cursor}}"], ["Discussion"], ["Decisions", BULLET], ["Action items", "- [ ] Owner: task (due )"], ["Next meeting"]],
      true,
    ),
  },
  {
    id: "research-note",
    name: "Research note",
    fileName: "Research note.md",
    description: "A question-driven note: background, hypotheses, sources, findings and conclusions.",
    content: template(
      ["type: research", "topic:", "status: exploring", `created: ${DATE}`],
      "research",
      "{{title}}",
      [],
      [
        ["Question", "{{cursor}}"],
        ["Background", "What do I already know, and why does this matter?"],
        ["Hypotheses", BULLET],
        ["Sources", "- Author, title, link: what it contributes"],
        ["Findings"],
        ["Open questions", TASK],
        ["Conclusions"],
      ],
      true,
    ),
  },
  {
    id: "reading-note",
    name: "Reading note",
    fileName: "Reading note.md",
    description: "Capture a book or article: summary, key ideas, quotes and your own take.",
    content: template(
      ["type: reading", "author:", "medium: book", "status: reading", "rating:", `started: ${DATE}`, "finished:"],
      "reading",
      "{{title}}",
      [],
      [
        ["Summary in one paragraph", "{{cursor}}"],
        ["Key ideas", NUMBERED],
        ["Quotes", QUOTE],
        ["My thoughts"],
        ["Connections", "Related notes and ideas this touches."],
        ["Next actions", TASK],
      ],
    ),
  },
  {
    id: "project-note",
    name: "Project note",
    fileName: "Project note.md",
    description: "Outcome, milestones, next actions and a running log for a project.",
    content: template(
      ["type: project", "status: active", "priority: medium", `start: ${DATE}`, "due:", "owner:"],
      "project",
      "{{title}}",
      [],
      [
        ["Outcome", "What does done look like? {{cursor}}"],
        ["Why it matters"],
        ["Milestones", TASK],
        ["Next actions", TASK],
        ["Backlog", BULLET],
        ["Resources", BULLET],
        ["Log", "- {{date:YYYY-MM-DD}}: project created"],
      ],
    ),
  },
  {
    id: "journal-entry",
    name: "Journal entry",
    fileName: "Journal entry.md",
    description: "A reflective entry with mood, gratitude, learnings and intentions.",
    content: template(
      ["type: journal", `date: ${DATE}`, "mood:", "energy:"],
      "journal",
      LONG_DATE,
      ["*Written at {{time:HH:mm}}*"],
      [["On my mind", "{{cursor}}"], ["What happened"], ["Grateful for", NUMBERED], ["What I learned"], ["Intentions for tomorrow", BULLET]],
    ),
  },
  {
    id: "study-note",
    name: "Study note",
    fileName: "Study note.md",
    description: "Learning goals, key concepts, an explanation in your own words, practice and a review checklist.",
    content: template(
      ["type: study", "subject:", "course:", `date: ${DATE}`, "status: to-review"],
      "study",
      "{{title}}",
      [],
      [
        ["Learning goals", "- {{cursor}}"],
        ["Key concepts", "| Term | Meaning |", "| --- | --- |", "|  |  |"],
        ["In my own words"],
        ["Worked examples"],
        ["Practice questions", TASK],
        ["Review checklist", "- [ ] Summarise it from memory", "- [ ] Explain it to someone else", "- [ ] Revisit in a week"],
      ],
    ),
  },
  {
    id: "literature-note",
    name: "Literature note",
    fileName: "Literature note.md",
    description: "A structured note on a paper or source: reference, argument, evidence, critique and links to your work.",
    content: template(
      ["type: literature", "citekey:", "authors: []", "year:", "source:", "url:", "status: unread"],
      "literature",
      "{{title}}",
      [],
      [
        ["Reference", "{{cursor}}"],
        ["Summary"],
        ["Argument and method"],
        ["Key claims", NUMBERED],
        ["Evidence and quotes", QUOTE],
        ["Critique", "Strengths, weaknesses, what is missing."],
        ["Connections to my work"],
      ],
      true,
    ),
  },
  {
    id: "task-list",
    name: "Task list",
    fileName: "Task list.md",
    description: "A simple list split into today, this week, later and waiting for.",
    content: template(["type: tasks", `created: ${DATE}`], "tasks", "{{title}}", [], [
      ["Today", "- [ ] {{cursor}}"],
      ["This week", TASK],
      ["Later", TASK],
      ["Waiting for", TASK],
      ["Done", "- [x] Created this list"],
    ]),
  },
];
