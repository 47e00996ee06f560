// A small database written into a vault folder for the desktop tests and the
// gallery: "Launch/Launch.md" with every kind of view and rows dated around today.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

function day(offset: number): string {
  const date = new Date();
  date.setDate(date.getDate() + offset);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The database note's path inside the vault. */
export const LAUNCH_DB = "Launch/Launch.md";

const DEFINITION = `---
database:
  version: 1
  properties:
    status:
      type: select
      options:
        - { value: Idea, color: gray }
        - { value: Planned, color: blue }
        - { value: In progress, color: amber }
        - { value: Done, color: green }
    priority:
      type: select
      options:
        - { value: Low, color: gray }
        - { value: Medium, color: amber }
        - { value: High, color: orange }
        - { value: Urgent, color: red }
    owner: text
    due:
      type: date
      label: Due
    done: checkbox
    tags:
      type: multi-select
      options:
        - { value: Design, color: purple }
        - { value: Web, color: blue }
        - { value: Press, color: pink }
    estimate:
      type: number
      label: Estimate (h)
    site: url
  views:
    - { name: Table, kind: table, columns: [status, priority, owner, due, done, tags, estimate] }
    - { name: Board, kind: board, groupBy: status, columns: [priority, owner, due, tags] }
    - { name: Gallery, kind: gallery, columns: [status, owner, tags] }
    - { name: Calendar, kind: calendar, date: due, columns: [status] }
    - { name: List, kind: list, columns: [status, owner, due] }
  defaultView: Table
---
The launch of the spring catalogue: every task of the launch is a note in this folder.
`;

interface Row {
  readonly title: string;
  readonly values: Record<string, string | boolean | number | string[]>;
  readonly body?: string;
}

function rows(): Row[] {
  return [
    { title: "Write the press release", values: { status: "In progress", priority: "High", owner: "Mara", due: day(2), tags: ["Press"], estimate: 6 } },
    { title: "Shoot product photos", values: { status: "Planned", priority: "Medium", owner: "Jon", due: `${day(4)}T09:30`, tags: ["Design"], estimate: 12 } },
    { title: "Update the landing page", values: { status: "In progress", priority: "Urgent", owner: "Mara", due: day(-1), tags: ["Web", "Design"], estimate: 8, site: "example.org/spring" } },
    { title: "Brief the sales team", values: { status: "Idea", priority: "Low", owner: "Ines", due: day(9) } },
    { title: "Order sample boxes", values: { status: "Done", priority: "Medium", owner: "Jon", due: day(-5), done: true, estimate: 1.5 } },
    { title: "Newsletter draft", values: { status: "Planned", priority: "High", owner: "Ines", due: day(6), tags: ["Press", "Web"] } },
    { title: "Plan the launch party", values: { status: "Idea", owner: "Mara" }, body: "- [x] Pick a venue\n- [ ] Send invitations\n" },
  ];
}

function yamlValue(value: string | boolean | number | string[]): string {
  if (Array.isArray(value)) return `[${value.map((item) => JSON.stringify(item)).join(", ")}]`;
  return typeof value === "string" ? JSON.stringify(value) : String(value);
}

/** Writes the Launch database and its rows into a vault folder. */
export function writeLaunchDatabase(vaultPath: string): void {
  const write = (path: string, content: string) => {
    mkdirSync(dirname(join(vaultPath, path)), { recursive: true });
    writeFileSync(join(vaultPath, path), content);
  };
  write(LAUNCH_DB, DEFINITION);
  for (const row of rows()) {
    const front = Object.entries(row.values)
      .map(([key, value]) => `${key}: ${yamlValue(value)}`)
      .join("\n");
    write(`Launch/${row.title}.md`, `---\n${front}\n---\n${row.body ?? ""}`);
  }
}
