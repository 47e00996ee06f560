import type { DatabaseProperty, DatabaseViewDef, FilterNode, SelectOption, SortRule } from "./databaseModel";
import type { DatabasePropertyType, NumberFormat, OptionColor } from "./propertyTypes";
import { priorityOptions } from "./priority";
import { bundleFiles, type SampleDatabase, type TemplateBundle } from "./templateBundles";

// Compact writers of the bundles' definitions.
function options(text: string): SelectOption[] {
  return text.split(",").map((part) => {
    const match = /^\s*(.+?)\s*\((\w+)\)\s*$/.exec(part)!;
    return { value: match[1], color: match[2] as OptionColor };
  });
}
interface PropertyExtras {
  label?: string;
  options?: string | SelectOption[];
  target?: string;
  format?: NumberFormat;
}
function prop(key: string, type: DatabasePropertyType, extra: PropertyExtras = {}): DatabaseProperty {
  const property: { -readonly [K in keyof DatabaseProperty]: DatabaseProperty[K] } = { key, type };
  if (extra.label !== undefined) property.label = extra.label;
  if (extra.options !== undefined) property.options = typeof extra.options === "string" ? options(extra.options) : extra.options;
  if (extra.target !== undefined) property.target = extra.target;
  if (extra.format !== undefined) property.format = extra.format;
  return property;
}
function view(name: string, kind: DatabaseViewDef["kind"], columns: string[], extra: { groupBy?: string; date?: string; cover?: string; sort?: SortRule[]; filter?: FilterNode } = {}): DatabaseViewDef {
  return { name, kind, ...extra, columns };
}
const asc = (property: string): SortRule => ({ property, direction: "asc" });
const desc = (property: string): SortRule => ({ property, direction: "desc" });
const is = (property: string, value: unknown): FilterNode => ({ property, op: "eq", value });
const PRIORITY = () => prop("priority", "select", { options: priorityOptions() });

function single(id: string, rest: Omit<TemplateBundle, "id" | "files">, database: SampleDatabase, extra?: Parameters<typeof bundleFiles>[3]): TemplateBundle {
  return { id, ...rest, files: ({ folder, date }) => bundleFiles(folder, date, [{ ...database, entry: true }], extra) };
}

function quarter(date: Date, ahead: number): string {
  const index = Math.floor(date.getMonth() / 3) + ahead;
  return `Q${(index % 4) + 1} ${date.getFullYear() + Math.floor(index / 4)}`;
}

const STATUS_OKR = "On track (green), At risk (amber), Off track (red), Achieved (teal)";

/** The ready-made bundles, in gallery order. */
export const DATABASE_TEMPLATES: readonly TemplateBundle[] = [
  single(
    "project-tracker",
    {
      name: "Project tracker",
      description: "Every project on one board: drag cards from Idea to Done, see deadlines on a calendar and review the whole portfolio in a table.",
      icon: "table",
      category: "work",
      preview: { kind: "board", columns: ["status", "priority", "owner", "due"] },
    },
    {
      dir: "",
      name: "Projects",
      properties: [
        prop("status", "select", { options: "Idea (gray), Planned (blue), In progress (amber), Blocked (red), Done (green)" }),
        prop("priority", "select", { options: "Low (gray), Medium (amber), High (red)" }),
        prop("owner", "text"),
        prop("due", "date", { label: "Due" }),
        prop("area", "multi-select", { options: "Product (purple), Engineering (blue), Marketing (pink), Operations (teal)" }),
        prop("progress", "number", { format: "percent" }),
      ],
      views: [
        view("Board", "board", ["priority", "owner", "due"], { groupBy: "status" }),
        view("Deadlines", "calendar", ["status", "owner"], { date: "due" }),
        view("All projects", "table", ["status", "priority", "owner", "due", "area", "progress"], { sort: [asc("status"), asc("due")] }),
        view("Needs attention", "table", ["status", "priority", "owner", "due"], {
          filter: { or: [is("status", "Blocked"), { and: [{ property: "due", op: "before", value: "today" }, { property: "status", op: "ne", value: "Done" }] }] },
        }),
      ],
      defaultView: "Board",
      body: "Every project is a note in this folder. Drag cards between columns to change their status.\n",
      rows: (s) => [
        { title: "Website refresh", values: { status: "In progress", priority: "High", owner: "Ada", due: s.day(12), area: ["Product", "Marketing"], progress: 45 } },
        { title: "Mobile onboarding", values: { status: "Planned", priority: "Medium", owner: "Ravi", due: s.day(30), area: ["Product"], progress: 0 } },
        { title: "Billing migration", values: { status: "Blocked", priority: "High", owner: "Lena", due: s.day(-3), area: ["Engineering"], progress: 60 } },
        { title: "Quarterly offsite", values: { status: "Idea", priority: "Low", owner: "Sam", area: ["Operations"] } },
        { title: "Help centre launch", values: { status: "Done", priority: "Medium", owner: "Ada", due: s.day(-10), area: ["Marketing"], progress: 100 } },
      ],
    },
  ),
  {
    id: "crm",
    name: "CRM",
    description: "Clients and deals in two linked databases: follow-ups on a calendar, a deal pipeline board, and every deal tied to its client.",
    icon: "share",
    category: "work",
    preview: { kind: "board", columns: ["client", "stage", "value", "close"] },
    files: ({ folder, date }) =>
      bundleFiles(folder, date, [
        {
          dir: "Clients",
          name: "Clients",
          entry: true,
          properties: [
            prop("stage", "select", { options: "Lead (blue), Active (green), Paused (amber), Former (gray)" }),
            prop("industry", "select", { options: "Retail (pink), Health (teal), Creative (purple), Outdoor (green), Hospitality (orange)" }),
            prop("contact", "text", { label: "Main contact" }),
            prop("email", "text"),
            prop("website", "url"),
            prop("last_contact", "date", { label: "Last contact" }),
            prop("follow_up", "date", { label: "Follow up" }),
          ],
          views: [
            view("All clients", "table", ["stage", "industry", "contact", "last_contact", "follow_up"], { sort: [asc("title")] }),
            view("By stage", "board", ["industry", "contact", "follow_up"], { groupBy: "stage" }),
            view("Follow-ups", "calendar", ["contact"], { date: "follow_up" }),
          ],
          defaultView: "All clients",
          body: "Every client is a note in this folder; their deals live in the Deals database.\n",
          rows: (s) =>
            [
              ["Northwind Outfitters", "Active", "Outdoor", "Priya Shah", "northwind.example", -6, 8],
              ["Bluebell Clinic", "Lead", "Health", "Tomás Ruiz", "bluebell.example", -2, 3],
              ["Copperleaf Studio", "Paused", "Creative", "Mei Tanaka", "copperleaf.example", -30, 20],
              ["Harbour Bistro", "Active", "Hospitality", "Lars Berg", "harbour.example", -12, 1],
            ].map(([title, stage, industry, contact, site, last, next]) => ({
              title: title as string,
              values: {
                stage,
                industry,
                contact,
                email: `hello@${site as string}`,
                website: site,
                last_contact: s.day(last as number),
                follow_up: s.day(next as number),
              },
              body: `## Call log\n\n- ${s.day(last as number)}: last contact with ${contact as string}.\n`,
            })),
        },
        {
          dir: "Deals",
          name: "Deals",
          properties: [
            prop("client", "relation", { target: "Clients/Clients.md" }),
            prop("stage", "select", { options: "Discovery (gray), Proposal (blue), Negotiation (amber), Won (green), Lost (red)" }),
            prop("value", "number", { format: "currency" }),
            prop("probability", "number", { format: "percent" }),
            prop("close", "date", { label: "Expected close" }),
            prop("owner", "text"),
          ],
          views: [
            view("Pipeline", "board", ["client", "value", "close"], { groupBy: "stage" }),
            view("Open deals", "table", ["client", "stage", "value", "probability", "close", "owner"], {
              filter: { property: "stage", op: "notIn", value: ["Won", "Lost"] },
              sort: [asc("close")],
            }),
            view("Closing dates", "calendar", ["client", "value"], { date: "close" }),
            view("All deals", "table", ["client", "stage", "value", "probability", "close", "owner"], { sort: [desc("value")] }),
          ],
          defaultView: "Pipeline",
          body: "Every deal is a note in this folder, linked to its client.\n",
          rows: (s) => [
            { title: "Northwind spring catalogue", values: { client: "Northwind Outfitters", stage: "Negotiation", value: 18000, probability: 70, close: s.day(14), owner: "Ada" } },
            { title: "Bluebell patient portal", values: { client: "Bluebell Clinic", stage: "Discovery", value: 42000, probability: 20, close: s.day(45), owner: "Ravi" } },
            { title: "Harbour menu redesign", values: { client: "Harbour Bistro", stage: "Won", value: 6500, probability: 100, close: s.day(-4), owner: "Lena" } },
            { title: "Copperleaf brand refresh", values: { client: "Copperleaf Studio", stage: "Proposal", value: 12000, probability: 40, close: s.day(21), owner: "Ada" } },
          ],
        },
      ]),
  },
  single(
    "habit-tracker",
    {
      name: "Habit tracker",
      description: "One note per day with a checkbox for each habit. The calendar shows your streaks; the table shows what slipped.",
      icon: "check-circle",
      category: "personal",
      preview: { kind: "calendar", columns: ["water", "move", "read", "unplug"] },
    },
    {
      dir: "",
      name: "Habit log",
      properties: [
        prop("date", "date"),
        prop("water", "checkbox", { label: "Water (2 L)" }),
        prop("move", "checkbox", { label: "Move 30 min" }),
        prop("read", "checkbox", { label: "Read 20 pages" }),
        prop("unplug", "checkbox", { label: "Screens off by 22:30" }),
        prop("mood", "select", { options: "Rough (red), Meh (amber), Good (teal), Great (green)" }),
        prop("sleep", "number", { label: "Sleep (hours)" }),
      ],
      views: [
        view("Calendar", "calendar", ["mood"], { date: "date" }),
        view("Log", "table", ["date", "water", "move", "read", "unplug", "mood", "sleep"], { sort: [desc("date")] }),
        view("Movement", "board", ["date", "mood"], { groupBy: "move" }),
        view("Last week", "table", ["date", "water", "move", "read", "unplug"], { filter: { property: "date", op: "onOrAfter", value: "today-7d" }, sort: [asc("date")] }),
      ],
      defaultView: "Calendar",
      body: "One note per day. Tick what you did; the calendar shows the streaks.\n",
      rows: (s) =>
        Array.from({ length: 14 }, (_, index) => {
          const n = index - 13;
          return {
            title: s.day(n),
            values: {
              date: s.day(n),
              water: index % 3 !== 1,
              move: index % 2 === 0,
              read: index % 4 !== 3,
              unplug: index % 5 === 0,
              mood: ["Good", "Great", "Meh", "Good", "Rough"][index % 5],
              sleep: 6 + (index % 4) * 0.5,
            },
          };
        }),
    },
  ),
  single(
    "meeting-notes",
    {
      name: "Meeting notes",
      description: "A database of meetings with agenda, decisions and action items, plus a reusable meeting template.",
      icon: "calendar",
      category: "work",
      preview: { kind: "table", columns: ["date", "type", "attendees", "actions_done"] },
    },
    {
      dir: "",
      name: "Meetings",
      properties: [
        prop("date", "date"),
        prop("type", "select", { options: "1:1 (purple), Team sync (blue), Planning (amber), Retro (teal), Client (green)" }),
        prop("attendees", "text"),
        prop("project", "text"),
        prop("actions_done", "checkbox", { label: "Actions done" }),
      ],
      views: [
        view("Recent", "table", ["date", "type", "attendees", "project", "actions_done"], { sort: [desc("date")] }),
        view("Calendar", "calendar", ["type"], { date: "date" }),
        view("Open actions", "list", ["date", "type"], { filter: is("actions_done", false), sort: [asc("date")] }),
        view("By type", "board", ["date", "attendees"], { groupBy: "type" }),
      ],
      defaultView: "Recent",
      body: "Every meeting is a note in this folder. New ones can start from Templates/Meeting template.\n",
      rows: (s) => [
        { title: "Weekly team sync", values: { date: `${s.day(-2)}T10:00`, type: "Team sync", attendees: "Ada, Ravi, Lena", project: "Website", actions_done: false }, body: "## Decisions\n\n- Ship the new header.\n\n## Action items\n\n- [ ] Ravi: update the style guide\n" },
        { title: "1:1 with Ravi", values: { date: `${s.day(-5)}T15:30`, type: "1:1", attendees: "Ada, Ravi", actions_done: true } },
        { title: "Q planning", values: { date: `${s.day(3)}T09:00`, type: "Planning", attendees: "Everyone", project: "Roadmap", actions_done: false } },
      ],
    },
    () => [
      {
        path: "Templates/Meeting template.md",
        content: [
          "---",
          "type: Team sync",
          'date: "{{date:YYYY-MM-DD}}T{{time:HH:mm}}"',
          "attendees:",
          "project:",
          "actions_done: false",
          "---",
          "",
          "# {{title}}",
          "",
          "## Purpose",
          "",
          "{{cursor}}",
          "",
          "## Agenda",
          "",
          "## Notes",
          "",
          "## Decisions",
          "",
          "## Action items",
          "",
          "- [ ] ",
          "",
        ].join("\n"),
      },
    ],
  ),
  {
    id: "okrs",
    name: "OKRs",
    description: "Objectives and the key results that measure them, linked together, with progress from 0 to 100 and a status for every check-in.",
    icon: "star",
    category: "planning",
    preview: { kind: "table", columns: ["objective", "progress", "status", "owner"] },
    files: ({ folder, date }) => {
      const now = quarter(date, 0);
      const next = quarter(date, 1);
      return bundleFiles(folder, date, [
        {
          dir: "Objectives",
          name: "Objectives",
          entry: true,
          properties: [
            prop("quarter", "select", { options: [{ value: now, color: "blue" }, { value: next, color: "gray" }] }),
            prop("owner", "text"),
            prop("status", "select", { options: STATUS_OKR }),
            prop("confidence", "number", { format: "percent" }),
          ],
          views: [
            view("This quarter", "table", ["quarter", "owner", "status", "confidence"], { filter: is("quarter", now) }),
            view("By status", "board", ["owner", "confidence"], { groupBy: "status" }),
            view("All objectives", "table", ["quarter", "owner", "status", "confidence"], { sort: [asc("quarter")] }),
          ],
          defaultView: "This quarter",
          body: "Objectives of this quarter and the next; their key results live in the Key results database.\n",
          rows: () => [
            { title: "Delight new customers", values: { quarter: now, owner: "Ada", status: "On track", confidence: 70 }, body: "## Why now\n\nOnboarding drop-off doubled last quarter.\n\n## Check-in log\n" },
            { title: "Make the product faster", values: { quarter: now, owner: "Ravi", status: "At risk", confidence: 40 }, body: "## Why now\n\nPages feel slow on phones.\n\n## Check-in log\n" },
            { title: "Grow the partner channel", values: { quarter: next, owner: "Lena", status: "On track", confidence: 60 }, body: "## Why now\n\nPartners asked for an API.\n\n## Check-in log\n" },
          ],
        },
        {
          dir: "Key results",
          name: "Key results",
          properties: [
            prop("objective", "relation", { target: "Objectives/Objectives.md" }),
            prop("progress", "number", { label: "Progress (0-100)", format: "percent" }),
            prop("metric", "text", { label: "Baseline to target" }),
            prop("status", "select", { options: STATUS_OKR }),
            prop("owner", "text"),
            prop("due", "date"),
          ],
          views: [
            view("Scoreboard", "table", ["objective", "progress", "metric", "status", "owner"], { sort: [asc("progress")] }),
            view("By status", "board", ["objective", "progress"], { groupBy: "status" }),
            view("Check-ins", "calendar", ["progress"], { date: "due" }),
          ],
          defaultView: "Scoreboard",
          body: "Every key result is a note in this folder, linked to its objective.\n",
          rows: (s) =>
            [
              ["Activation rate to 60%", "Delight new customers", 55, "42% to 60%", "On track", "Ada", 40],
              ["Support replies under 2 hours", "Delight new customers", 30, "6 h to 2 h", "At risk", "Sam", 50],
              ["Page load under 1 second", "Make the product faster", 20, "2.4 s to 1 s", "Off track", "Ravi", 60],
            ].map(([title, objective, progress, metric, status, owner, due]) => ({
              title: title as string,
              values: { objective, progress, metric, status, owner, due: s.day(due as number) },
              body: `## How we measure it\n\n${metric as string}\n\n## Check-ins\n\n- ${s.day(0)}: ${progress as number}%\n`,
            })),
        },
      ]);
    },
  },
  single(
    "reading-list",
    {
      name: "Reading list",
      description: "A shelf of books and articles with covers, status and ratings. Reading notes live inside each entry.",
      icon: "book",
      category: "personal",
      preview: { kind: "gallery", columns: ["author", "status", "rating"] },
    },
    {
      dir: "",
      name: "Reading list",
      properties: [
        prop("author", "text"),
        prop("status", "select", { options: "Want to read (gray), Reading (amber), Finished (green), Set aside (brown)" }),
        prop("format", "select", { options: "Book (blue), Essays (purple), Paper (teal), Audiobook (orange)" }),
        prop("rating", "number", { label: "Rating (1-5)" }),
        prop("topics", "multi-select", { options: "Craft (amber), Nature (green), History (brown), Thinking (blue), Fiction (pink)" }),
        prop("cover", "text"),
        prop("started", "date"),
        prop("finished", "date"),
      ],
      views: [
        view("Shelf", "gallery", ["author", "status", "rating"], { cover: "cover", sort: [asc("status")] }),
        view("Reading now", "list", ["author", "started"], { filter: is("status", "Reading") }),
        view("All", "table", ["author", "status", "format", "rating", "topics", "finished"], { sort: [desc("finished")] }),
        view("Finished by month", "calendar", ["rating"], { date: "finished" }),
      ],
      defaultView: "Shelf",
      body: "One note per book or article, with your reading notes inside.\n",
      rows: (s) =>
        [
          ["The Tide Clock", "Inez Marlowe", "Reading", "Book", null, ["Fiction"], -9, null],
          ["Notes on Making", "Oskar Lind", "Finished", "Essays", 5, ["Craft", "Thinking"], -60, -20],
          ["Rivers of Salt", "Dana Okafor", "Want to read", "Book", null, ["History", "Nature"], null, null],
          ["Small Attention", "Hui Zhang", "Set aside", "Audiobook", 3, ["Thinking"], -40, null],
        ].map(([title, author, status, format, rating, topics, started, finished]) => ({
          title: title as string,
          values: {
            author,
            status,
            format,
            ...(rating !== null ? { rating } : {}),
            topics,
            ...(started !== null ? { started: s.day(started as number) } : {}),
            ...(finished !== null ? { finished: s.day(finished as number) } : {}),
          },
          body: "## Notes\n\n",
          picture: { folder: "Covers", subtitle: author as string },
        })),
    },
  ),
  {
    id: "sprint-planning",
    name: "Sprint planning",
    description: "Sprints and the tasks inside them, linked together: story points, a status board for the team and a view of just the current sprint.",
    icon: "refresh",
    category: "work",
    preview: { kind: "board", columns: ["sprint", "status", "points", "assignee"] },
    files: ({ folder, date }) =>
      bundleFiles(folder, date, [
        {
          dir: "Tasks",
          name: "Tasks",
          entry: true,
          properties: [
            prop("sprint", "relation", { target: "Sprints/Sprints.md" }),
            prop("status", "select", { options: "Backlog (gray), To do (blue), In progress (amber), In review (purple), Done (green)" }),
            prop("points", "number", { label: "Story points" }),
            PRIORITY(),
            prop("type", "select", { options: "Feature (blue), Bug (red), Chore (gray)" }),
            prop("assignee", "text"),
          ],
          views: [
            view("Board", "board", ["sprint", "points", "assignee", "priority"], { groupBy: "status" }),
            view("Current sprint", "table", ["status", "points", "priority", "type", "assignee"], { filter: is("sprint", "Sprint 14"), sort: [desc("points")] }),
            view("Backlog", "list", ["points", "priority", "type"], { filter: is("status", "Backlog") }),
            view("All tasks", "table", ["sprint", "status", "points", "priority", "type", "assignee"], { sort: [desc("sprint")] }),
          ],
          defaultView: "Board",
          body: "Every task is a note in this folder, linked to its sprint.\n",
          rows: () => [
            { title: "Search filters", values: { sprint: "Sprint 14", status: "In progress", points: 5, priority: "High", type: "Feature", assignee: "Ada" } },
            { title: "Fix login redirect", values: { sprint: "Sprint 14", status: "In review", points: 2, priority: "Urgent", type: "Bug", assignee: "Ravi" } },
            { title: "Upgrade build tools", values: { sprint: "Sprint 14", status: "To do", points: 3, priority: "Low", type: "Chore", assignee: "Lena" } },
            { title: "Export to PDF", values: { sprint: "Sprint 13", status: "Done", points: 8, priority: "Medium", type: "Feature", assignee: "Ada" } },
            { title: "Dark mode polish", values: { status: "Backlog", points: 3, priority: "Low", type: "Feature" } },
          ],
        },
        {
          dir: "Sprints",
          name: "Sprints",
          properties: [
            prop("status", "select", { options: "Planned (blue), Active (amber), Complete (green)" }),
            prop("start", "date"),
            prop("end", "date"),
            prop("goal", "text"),
            prop("capacity", "number", { label: "Capacity (points)" }),
          ],
          views: [
            view("All sprints", "table", ["status", "start", "end", "goal", "capacity"], { sort: [desc("start")] }),
            view("Timeline", "calendar", ["status", "goal"], { date: "start" }),
            view("By status", "board", ["start", "end", "capacity"], { groupBy: "status" }),
          ],
          defaultView: "All sprints",
          body: "Every sprint is a note in this folder.\n",
          rows: (s) => [
            { title: "Sprint 13", values: { status: "Complete", start: s.day(-21), end: s.day(-8), goal: "Exports", capacity: 20 } },
            { title: "Sprint 14", values: { status: "Active", start: s.day(-7), end: s.day(6), goal: "Search", capacity: 18 } },
            { title: "Sprint 15", values: { status: "Planned", start: s.day(7), end: s.day(20), goal: "Polish", capacity: 20 } },
          ],
        },
      ]),
  },
  single(
    "bug-tracker",
    {
      name: "Bug tracker",
      description: "Every bug with its severity, component and status, a triage list of open serious bugs, and dates for when each was reported and fixed.",
      icon: "warning",
      category: "work",
      preview: { kind: "table", columns: ["severity", "status", "component", "reported"] },
    },
    {
      dir: "",
      name: "Bugs",
      properties: [
        prop("severity", "select", { options: "Critical (red), Major (orange), Minor (amber), Cosmetic (gray)" }),
        prop("status", "select", { options: "New (blue), Triaged (purple), In progress (amber), Fixed (green), Won't fix (gray)" }),
        PRIORITY(),
        prop("component", "select", { options: "Editor (blue), Sync (teal), Search (purple), Mobile (pink), Installer (brown)" }),
        prop("reported", "date"),
        prop("fixed", "date"),
        prop("reporter", "text"),
        prop("assignee", "text"),
        prop("version", "text", { label: "Found in" }),
      ],
      views: [
        view("Triage", "table", ["severity", "status", "component", "reported", "assignee"], {
          filter: { and: [{ property: "status", op: "notIn", value: ["Fixed", "Won't fix"] }, { property: "severity", op: "in", value: ["Critical", "Major"] }] },
          sort: [asc("reported")],
        }),
        view("Board", "board", ["severity", "component", "assignee"], { groupBy: "status" }),
        view("Reported", "calendar", ["severity", "component"], { date: "reported" }),
        view("All bugs", "table", ["severity", "status", "priority", "component", "reported", "fixed", "version"], { sort: [desc("reported")] }),
      ],
      defaultView: "Triage",
      body: "Every bug is a note in this folder: steps to reproduce, what happened and what should have.\n",
      rows: (s) => [
        { title: "Sync stalls on large files", values: { severity: "Critical", status: "Triaged", priority: "Urgent", component: "Sync", reported: s.day(-3), reporter: "Kim", assignee: "Ravi", version: "2.3.0" } },
        { title: "Cursor jumps after paste", values: { severity: "Major", status: "New", priority: "High", component: "Editor", reported: s.day(-1), reporter: "Jo" } },
        { title: "Search misses accented words", values: { severity: "Minor", status: "In progress", priority: "Medium", component: "Search", reported: s.day(-8), assignee: "Ada" } },
        { title: "Icon blurry on setup screen", values: { severity: "Cosmetic", status: "Fixed", priority: "Low", component: "Installer", reported: s.day(-20), fixed: s.day(-6) } },
      ],
    },
  ),
  single(
    "content-calendar",
    {
      name: "Content calendar",
      description: "Posts, newsletters and videos from first idea to published: a pipeline board, a publishing calendar and every channel side by side.",
      icon: "edit",
      category: "work",
      preview: { kind: "calendar", columns: ["channel", "status", "author"] },
    },
    {
      dir: "",
      name: "Content",
      properties: [
        prop("status", "select", { options: "Idea (gray), Drafting (amber), Editing (purple), Scheduled (blue), Published (green)" }),
        prop("channel", "select", { options: "Blog (blue), Newsletter (amber), Video (red), Social (pink), Podcast (purple)" }),
        prop("publish", "date", { label: "Publish date" }),
        prop("author", "text"),
        prop("topics", "multi-select", { options: "How-to (teal), Story (orange), Product news (blue), Community (green)" }),
      ],
      views: [
        view("Pipeline", "board", ["channel", "publish", "author"], { groupBy: "status" }),
        view("Publishing calendar", "calendar", ["channel", "status"], { date: "publish" }),
        view("By channel", "board", ["status", "publish"], { groupBy: "channel" }),
        view("Ideas", "list", ["channel", "topics"], { filter: is("status", "Idea") }),
      ],
      defaultView: "Pipeline",
      body: "Every piece of content is a note in this folder, from first idea to published.\n",
      rows: (s) => [
        { title: "Ten shortcuts you missed", values: { status: "Scheduled", channel: "Blog", publish: s.day(3), author: "Ada", topics: ["How-to"] } },
        { title: "March newsletter", values: { status: "Drafting", channel: "Newsletter", publish: s.day(9), author: "Lena", topics: ["Product news", "Community"] } },
        { title: "Behind the redesign", values: { status: "Editing", channel: "Video", publish: s.day(16), author: "Ravi", topics: ["Story"] } },
        { title: "Community spotlight", values: { status: "Idea", channel: "Social", topics: ["Community"] } },
        { title: "Launch recap", values: { status: "Published", channel: "Podcast", publish: s.day(-7), author: "Sam", topics: ["Story"] } },
      ],
    },
  ),
  {
    id: "hiring-pipeline",
    name: "Hiring pipeline",
    description: "Open roles and the candidates for each, linked together: a stage-by-stage pipeline board, upcoming interviews on a calendar and a list of active candidates.",
    icon: "filter",
    category: "work",
    preview: { kind: "board", columns: ["role", "stage", "next_step", "source"] },
    files: ({ folder, date }) =>
      bundleFiles(folder, date, [
        {
          dir: "Candidates",
          name: "Candidates",
          entry: true,
          properties: [
            prop("role", "relation", { target: "Roles/Roles.md" }),
            prop("stage", "select", { options: "Applied (gray), Screen (blue), Interview (purple), Take-home (amber), Offer (teal), Hired (green), Declined (red)" }),
            prop("source", "select", { options: "Referral (green), Job board (blue), Inbound (purple), Event (orange)" }),
            prop("next_step", "date", { label: "Next step" }),
            prop("rating", "number", { label: "Rating (1-5)" }),
            prop("interviewers", "text"),
          ],
          views: [
            view("Pipeline", "board", ["role", "next_step", "source"], { groupBy: "stage" }),
            view("Upcoming", "calendar", ["role", "stage"], { date: "next_step" }),
            view("Active", "table", ["role", "stage", "next_step", "rating", "interviewers"], {
              filter: { property: "stage", op: "notIn", value: ["Hired", "Declined"] },
              sort: [asc("next_step")],
            }),
            view("By role", "table", ["role", "stage", "source", "rating"], { sort: [asc("role")] }),
          ],
          defaultView: "Pipeline",
          body: "Every candidate is a note in this folder (made-up sample people), linked to the role.\n",
          rows: (s) => [
            { title: "Jordan Vale", values: { role: "Product designer", stage: "Interview", source: "Referral", next_step: `${s.day(2)}T14:00`, rating: 4, interviewers: "Ada, Sam" } },
            { title: "Amara Osei", values: { role: "Backend engineer", stage: "Take-home", source: "Job board", next_step: s.day(5), rating: 4 } },
            { title: "Felix Brandt", values: { role: "Backend engineer", stage: "Screen", source: "Inbound", next_step: `${s.day(1)}T10:30` } },
            { title: "Noor Haddad", values: { role: "Support lead", stage: "Offer", source: "Event", next_step: s.day(3), rating: 5 } },
          ],
        },
        {
          dir: "Roles",
          name: "Roles",
          properties: [
            prop("status", "select", { options: "Open (green), On hold (amber), Filled (gray)" }),
            prop("team", "select", { options: "Engineering (blue), Design (purple), Support (teal)" }),
            prop("manager", "text", { label: "Hiring manager" }),
            prop("openings", "number"),
            prop("target_start", "date", { label: "Target start" }),
          ],
          views: [
            view("All roles", "table", ["status", "team", "manager", "openings", "target_start"]),
            view("By status", "board", ["team", "manager"], { groupBy: "status" }),
            view("Start dates", "calendar", ["team"], { date: "target_start" }),
          ],
          defaultView: "All roles",
          body: "Every open role is a note in this folder.\n",
          rows: (s) => [
            { title: "Product designer", values: { status: "Open", team: "Design", manager: "Ada", openings: 1, target_start: s.day(45) } },
            { title: "Backend engineer", values: { status: "Open", team: "Engineering", manager: "Ravi", openings: 2, target_start: s.day(60) } },
            { title: "Support lead", values: { status: "On hold", team: "Support", manager: "Lena", openings: 1, target_start: s.day(30) } },
          ],
        },
      ]),
  },
  {
    id: "budget-tracker",
    name: "Budget tracker",
    description: "Income and spending as one note per transaction: this month at a glance, expenses by size, income on its own and a board by category.",
    icon: "hash",
    category: "personal",
    preview: { kind: "table", columns: ["amount", "type", "category", "date"] },
    files: ({ folder, date }) => {
      const samples: [string, number, "Income" | "Expense", string, number][] = [
        ["Salary", 3200, "Income", "Salary", -1],
        ["Rent", 1150, "Expense", "Housing", -2],
        ["Weekly groceries", 86.4, "Expense", "Groceries", -3],
        ["Train pass", 49, "Expense", "Transport", -12],
        ["Electricity", 64.2, "Expense", "Utilities", -20],
        ["Dinner with friends", 58, "Expense", "Eating out", -33],
        ["Illustration job", 450, "Income", "Freelance", -38],
        ["Concert tickets", 72, "Expense", "Fun", -45],
      ];
      const day = (n: number) => {
        const d = new Date(date.getFullYear(), date.getMonth(), date.getDate() + n);
        return d;
      };
      const monthOf = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}`;
      const current = monthOf(date);
      const months = [...new Set(samples.map((sample) => monthOf(day(sample[4]))))].sort();
      return bundleFiles(folder, date, [
        {
          dir: "",
          name: "Transactions",
          entry: true,
          properties: [
            prop("amount", "number", { format: "currency" }),
            prop("type", "select", { options: "Income (green), Expense (red)" }),
            prop("category", "select", { options: "Housing (brown), Groceries (green), Transport (blue), Utilities (teal), Eating out (orange), Fun (pink), Salary (purple), Freelance (amber)" }),
            prop("month", "select", { options: months.map((value) => ({ value, color: value === current ? "blue" : "gray" })) }),
            prop("date", "date"),
          ],
          views: [
            view("This month", "table", ["date", "amount", "type", "category"], { filter: is("month", current), sort: [desc("date")] }),
            view("Expenses", "table", ["date", "amount", "category", "month"], { filter: is("type", "Expense"), sort: [desc("amount")] }),
            view("Income", "table", ["date", "amount", "category", "month"], { filter: is("type", "Income"), sort: [desc("date")] }),
            view("By category", "board", ["amount", "date"], { groupBy: "category" }),
          ],
          defaultView: "This month",
          body: "One note per transaction. Amounts are plain numbers in your own currency.\n",
          rows: (s) => samples.map(([title, amount, type, category, n]) => ({ title, values: { amount, type, category, month: monthOf(day(n)), date: s.day(n) } })),
        },
      ]);
    },
  },
  {
    id: "travel-planner",
    name: "Travel planner",
    description: "Trips and their day-by-day itineraries, linked together: every booking on a calendar, a list of what still needs booking, and a reusable packing list.",
    icon: "globe",
    category: "personal",
    preview: { kind: "calendar", columns: ["trip", "kind", "location", "booked"] },
    files: ({ folder, date }) =>
      bundleFiles(
        folder,
        date,
        [
          {
            dir: "Trips",
            name: "Trips",
            entry: true,
            properties: [
              prop("destination", "text"),
              prop("status", "select", { options: "Dreaming (gray), Planning (amber), Booked (blue), Done (green)" }),
              prop("start", "date"),
              prop("end", "date"),
              prop("budget", "number", { format: "currency" }),
              prop("travelers", "text"),
            ],
            views: [
              view("Board", "board", ["destination", "start", "end"], { groupBy: "status" }),
              view("Calendar", "calendar", ["destination", "status"], { date: "start" }),
              view("All trips", "table", ["destination", "status", "start", "end", "budget", "travelers"], { sort: [asc("start")] }),
            ],
            defaultView: "Board",
            body: "Every trip is a note in this folder; its days live in the Itinerary database.\n",
            rows: (s) => [
              { title: "Lisbon long weekend", values: { destination: "Lisbon", status: "Booked", start: s.day(10), end: s.day(13), budget: 900, travelers: "2" } },
              { title: "Hiking in the Dolomites", values: { destination: "Dolomites", status: "Planning", start: s.day(60), end: s.day(67), budget: 1600, travelers: "3" } },
              { title: "Northern lights", values: { destination: "Tromsø", status: "Dreaming" } },
            ],
          },
          {
            dir: "Itinerary",
            name: "Itinerary",
            properties: [
              prop("trip", "relation", { target: "Trips/Trips.md" }),
              prop("when", "date", { label: "When" }),
              prop("kind", "select", { options: "Travel (blue), Stay (purple), Food (orange), Sight (teal), Activity (green)" }),
              prop("location", "text"),
              prop("booked", "checkbox"),
              prop("cost", "number", { format: "currency" }),
            ],
            views: [
              view("Day by day", "calendar", ["kind", "location"], { date: "when" }),
              view("Schedule", "table", ["trip", "when", "kind", "location", "booked", "cost"], { sort: [asc("when")] }),
              view("To book", "list", ["trip", "when", "kind"], { filter: is("booked", false), sort: [asc("when")] }),
              view("By kind", "board", ["trip", "when"], { groupBy: "kind" }),
            ],
            defaultView: "Day by day",
            body: "Every booking and plan of a trip is a note in this folder.\n",
            rows: (s) => [
              { title: "Flight to Lisbon", values: { trip: "Lisbon long weekend", when: `${s.day(10)}T07:45`, kind: "Travel", location: "Airport", booked: true, cost: 240 } },
              { title: "Guesthouse in Alfama", values: { trip: "Lisbon long weekend", when: s.day(10), kind: "Stay", location: "Alfama", booked: true, cost: 420 } },
              { title: "Tram 28 and the castle", values: { trip: "Lisbon long weekend", when: `${s.day(11)}T10:00`, kind: "Sight", location: "Castelo", booked: false } },
              { title: "Seafood dinner", values: { trip: "Lisbon long weekend", when: `${s.day(12)}T20:00`, kind: "Food", location: "Cais do Sodré", booked: false, cost: 80 } },
            ],
          },
        ],
        () => [
          {
            path: "Packing list.md",
            content: "# Packing list\n\n- [ ] Passport and tickets\n- [ ] Chargers and adapters\n- [ ] Rain jacket\n- [ ] Walking shoes\n- [ ] Medicines\n- [ ] Reusable water bottle\n",
          },
        ],
      ),
  },
  single(
    "goal-tracker",
    {
      name: "Goal tracker",
      description: "Personal goals across every area of life, each with a progress percentage, a target date and the very next step.",
      icon: "pin",
      category: "personal",
      preview: { kind: "board", columns: ["area", "progress", "target", "next_step"] },
    },
    {
      dir: "",
      name: "Goals",
      properties: [
        prop("status", "select", { options: "Not started (gray), In progress (amber), Paused (brown), Achieved (green)" }),
        prop("area", "select", { options: "Health (green), Career (blue), Money (amber), Relationships (pink), Learning (purple), Home (brown)" }),
        prop("progress", "number", { label: "Progress (0-100)", format: "percent" }),
        PRIORITY(),
        prop("target", "date", { label: "Target date" }),
        prop("next_step", "text", { label: "Next step" }),
      ],
      views: [
        view("Board", "board", ["area", "progress", "target"], { groupBy: "status" }),
        view("By area", "board", ["status", "progress"], { groupBy: "area" }),
        view("Targets", "calendar", ["area", "progress"], { date: "target" }),
        view("All goals", "table", ["status", "area", "progress", "priority", "target", "next_step"], { sort: [desc("progress")] }),
      ],
      defaultView: "Board",
      body: "Every goal is a note in this folder, with why it matters and what comes next.\n",
      rows: (s) => [
        { title: "Run a half marathon", values: { status: "In progress", area: "Health", progress: 40, priority: "High", target: s.day(90), next_step: "Long run on Sunday" } },
        { title: "Learn conversational Spanish", values: { status: "In progress", area: "Learning", progress: 25, priority: "Medium", target: s.day(180), next_step: "Book a tutor" } },
        { title: "Six months of savings", values: { status: "Not started", area: "Money", progress: 0, priority: "High", target: s.day(365), next_step: "Open a savings account" } },
        { title: "Repaint the hallway", values: { status: "Paused", area: "Home", progress: 10, priority: "Low", next_step: "Pick a colour" } },
      ],
    },
  ),
  single(
    "recipe-box",
    {
      name: "Recipe box",
      description: "Favourite recipes as a gallery of cards, with cooking time, servings and ratings, a list of quick dinners and a calendar of what you cooked.",
      icon: "image",
      category: "personal",
      preview: { kind: "gallery", columns: ["course", "time", "rating"] },
    },
    {
      dir: "",
      name: "Recipes",
      properties: [
        prop("course", "select", { options: "Breakfast (amber), Main (orange), Side (green), Dessert (pink), Baking (brown)" }),
        prop("tags", "multi-select", { options: "Vegetarian (green), Quick (blue), Make ahead (purple), Batch cook (teal)" }),
        prop("time", "number", { label: "Time (minutes)" }),
        prop("servings", "number"),
        prop("rating", "number", { label: "Rating (1-5)" }),
        prop("cover", "text"),
        prop("last_cooked", "date", { label: "Last cooked" }),
      ],
      views: [
        view("Cards", "gallery", ["course", "time", "rating"], { cover: "cover", sort: [asc("title")] }),
        view("Quick dinners", "table", ["time", "servings", "tags", "rating"], { filter: { and: [is("course", "Main"), { property: "time", op: "lte", value: 30 }] }, sort: [asc("time")] }),
        view("Cooked lately", "calendar", ["course"], { date: "last_cooked" }),
        view("All recipes", "table", ["course", "tags", "time", "servings", "rating", "last_cooked"], { sort: [desc("rating")] }),
      ],
      defaultView: "Cards",
      body: "One note per recipe: ingredients, steps and what you would change next time.\n",
      rows: (s) =>
        [
          ["Lemon pasta", "Main", ["Vegetarian", "Quick"], 20, 2, 5, -2],
          ["Overnight oats", "Breakfast", ["Make ahead", "Vegetarian"], 5, 1, 4, -1],
          ["Chickpea curry", "Main", ["Vegetarian", "Batch cook"], 35, 4, 5, -9],
          ["Rye loaf", "Baking", ["Make ahead"], 240, 8, 4, -16],
        ].map(([title, course, tags, time, servings, rating, cooked]) => ({
          title: title as string,
          values: { course, tags, time, servings, rating, last_cooked: s.day(cooked as number) },
          body: "## Ingredients\n\n- \n\n## Steps\n\n1. \n",
          picture: { folder: "Cards" },
        })),
    },
  ),
];
