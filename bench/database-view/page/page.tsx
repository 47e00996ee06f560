// The database view mounted over a seeded vault of 10,000 notes (in memory),
// 5,000 of them rows of "Projects/Tracker.md", timed against `queryDatabase`
// and a plain table of the same cells in the same page.
import { createRoot } from "react-dom/client";
import {
  createCommandRegistry,
  createSettingsStore,
  createWorkspaceStore,
  parseDatabaseDefinition,
  queryDatabase,
  type AppEvents,
  type DatabaseDefinition,
  type SessionContext,
} from "../../../web/core/src/index";
import { Emitter, MemoryVaultFs, detectPlatform } from "../../../web/shared-types/src/index";
import "../../../web/ui/src/index";
import { createVaultEngine } from "../../../web/vault-engine/src/index";
import "../../../web/app/src/databases/index";
import DatabaseView from "../../../web/app/src/databases/DatabaseView";
import { generateVault, seededRandom } from "../../engine/vault";

declare global {
  interface Window {
    benchReady: boolean;
    describe(): string;
    timeSort(): Promise<number>;
    timeSortBaseline(): number;
    timeRowChange(): Promise<number>;
    timeQuery(): number;
    timeScroll(): Promise<number>;
    timeScrollBaseline(): Promise<number>;
    longestSortTask(): Promise<number>;
  }
}

const ROWS = 5_000;
const OTHER_NOTES = 5_000;
const DB = "Projects/Tracker.md";
const SCROLL_STEP = 120;
const STAGES = ["Backlog", "Todo", "In progress", "Review", "Done"];
const LABELS = ["red", "green", "blue", "home", "work"];

const DEFINITION = `---
database:
  properties:
    notes: text
    cost: {type: number, format: currency}
    stage: {type: select, options: [${STAGES.join(", ")}]}
    labels: {type: multi-select, options: [${LABELS.join(", ")}]}
    due: date
    done: checkbox
    priority: {type: select, options: [Low, Medium, High, Urgent]}
    size: number
  views:
    - {name: All, kind: table}
---
`;

const random = seededRandom(20240615);
// A number property whose values are of every kind a hand-written vault holds.
const MIXED_SIZES = ["12", "-3.5", '"1,250"', '"50%"', '"big"', "true", "[7]", "[1, 2]", "2024-03-01", "null", '""', '"$ 40"'];
const pick = <T,>(items: readonly T[]) => items[Math.floor(random() * items.length)]!;
const files = new Map(generateVault({ notes: OTHER_NOTES, seed: 7 }).files);
files.set(DB, DEFINITION);
for (let index = 0; index < ROWS; index++) {
  files.set(
    `Projects/Row ${index}.md`,
    `---\nnotes: Row ${index} about ${pick(LABELS)}\ncost: ${(random() * 5000).toFixed(2)}\nstage: ${pick(STAGES)}\nlabels: [${pick(LABELS)}, ${pick(LABELS)}]\ndue: 2024-0${1 + Math.floor(random() * 9)}-1${Math.floor(random() * 9)}\ndone: ${random() < 0.3}\npriority: ${pick(["Low", "Medium", "High", "Urgent"])}\nsize: ${pick(MIXED_SIZES)}\n---\nBody ${index}.\n`,
  );
}
const fs = new MemoryVaultFs(Object.fromEntries(files));
const vault = createVaultEngine({ fs, name: "Bench", watchDebounceMs: 0, updateBatchMs: 0 });
const settings = createSettingsStore({});
const platform = detectPlatform();
const workspace = createWorkspaceStore();
const ctx: SessionContext = {
  platform,
  vault,
  settings,
  commands: createCommandRegistry({ settings, platform }),
  workspace,
  notices: { show: (message) => console.warn(message) },
  events: new Emitter<AppEvents>(),
};

const viewHost = document.getElementById("view")!;
const plainHost = document.getElementById("plain")!;

function nextFrame(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => done()));
}

async function until(check: () => boolean): Promise<void> {
  while (!check()) await new Promise((done) => setTimeout(done, 0));
}

function definition(): DatabaseDefinition {
  return parseDatabaseDefinition(vault.getNote(DB)!).def;
}

function firstDrawnRow(): HTMLElement | null {
  return viewHost.querySelector<HTMLElement>(".crdb-table__row[data-path]");
}

function firstRowPath(): string | null {
  return firstDrawnRow()?.dataset.path ?? null;
}

/** The table's row count as the grid announces it (the header row included). */
function gridRowCount(): number {
  return Number(viewHost.querySelector(".crdb-table")?.getAttribute("aria-rowcount") ?? 0);
}

/** Whether the first drawn row is the row the sorted result holds at its place (the table may be scrolled). */
function drawnInOrder(paths: readonly string[]): boolean {
  const row = firstDrawnRow();
  if (row === null) return false;
  const index = Number(row.getAttribute("aria-rowindex") ?? 2) - 2;
  return row.dataset.path === paths[index];
}

function plainTable(def: DatabaseDefinition, direction: "asc" | "desc"): void {
  const sorted = { ...def, views: [{ ...def.views[0]!, sort: [{ property: "cost", direction }] }] };
  const result = queryDatabase(sorted, "All", vault.allNotes());
  const table = document.createElement("table");
  for (const row of result.rows) {
    const tr = document.createElement("tr");
    const name = document.createElement("td");
    name.textContent = row.title;
    tr.appendChild(name);
    for (const key of result.columns) {
      const td = document.createElement("td");
      const value = row.values.get(key);
      td.textContent = value === null || value === undefined ? "" : Array.isArray(value) ? value.join(", ") : String(value);
      tr.appendChild(td);
    }
    table.appendChild(tr);
  }
  plainHost.replaceChildren(table);
  void table.offsetHeight;
}

let direction: "asc" | "desc" = "asc";

window.describe = () => `notes: ${vault.allNotes().length}, rows: ${gridRowCount() - 1}, rows drawn: ${viewHost.querySelectorAll(".crdb-table__row[data-path]").length}`;

window.timeSort = async () => {
  direction = direction === "asc" ? "desc" : "asc";
  const label = direction === "asc" ? "Sort ascending" : "Sort descending";
  const expected = queryDatabase({ ...definition(), views: [{ name: "All", kind: "table", sort: [{ property: "cost", direction }] }] }, "All", vault.allNotes()).rows.map((row) => row.path);
  const start = performance.now();
  viewHost.querySelector<HTMLButtonElement>('[aria-label="Cost column options"]')!.click();
  await until(() => [...document.querySelectorAll('[role^="menuitem"]')].some((item) => item.textContent === label));
  const item = [...document.querySelectorAll<HTMLElement>('[role^="menuitem"]')].find((candidate) => candidate.textContent === label)!;
  item.click();
  await until(() => drawnInOrder(expected));
  void viewHost.querySelector(".crdb-table")!.getBoundingClientRect();
  return performance.now() - start;
};

let baselineDirection: "asc" | "desc" = "asc";
window.timeSortBaseline = () => {
  baselineDirection = baselineDirection === "asc" ? "desc" : "asc";
  const def = definition();
  const start = performance.now();
  plainTable(def, baselineDirection);
  return performance.now() - start;
};

let change = 0;
window.timeRowChange = async () => {
  change += 1;
  const text = `Changed ${change}`;
  const path = firstRowPath()!;
  const before = await fs.readText(path);
  const start = performance.now();
  await fs.writeText(path, before.replace(/^notes: .*$/m, `notes: ${text}`));
  const cell = () => viewHost.querySelector(`.crdb-table__row[data-path="${CSS.escape(path)}"] [data-key="notes"]`);
  await until(() => cell()?.textContent === text);
  return performance.now() - start;
};

window.timeQuery = () => {
  const def = definition();
  const start = performance.now();
  queryDatabase(def, "All", vault.allNotes());
  return performance.now() - start;
};

async function scrollStep(element: Element): Promise<number> {
  if (element.scrollTop > element.scrollHeight - element.clientHeight - SCROLL_STEP * 2) element.scrollTop = 0;
  await nextFrame();
  const start = performance.now();
  element.scrollTop += SCROLL_STEP;
  await nextFrame();
  return performance.now() - start;
}

/** The longest task while the table is sorted by its column of mixed values, in each direction; run after the timed figures. */
window.longestSortTask = async () => {
  const orders = (["desc", "asc"] as const).map((direction) => ({
    label: direction === "asc" ? "Sort ascending" : "Sort descending",
    // Found before timing starts: the check's own query is not the view's work.
    expected: queryDatabase({ ...definition(), views: [{ name: "All", kind: "table", sort: [{ property: "size", direction }] }] }, "All", vault.allNotes()).rows.map(
      (row) => row.path,
    ),
  }));
  // The baseline's plain table of 5,000 rows would share every frame's layout and paint with the view:
  // it goes (this check runs after the timed figures), and its removal is laid out before watching.
  plainHost.replaceChildren();
  void document.body.offsetHeight;
  await nextFrame();
  await nextFrame();
  let longest = 0;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
  });
  observer.observe({ type: "longtask" });
  for (const { label, expected } of orders) {
    viewHost.querySelector<HTMLButtonElement>('[aria-label="Size column options"]')!.click();
    await until(() => [...document.querySelectorAll('[role^="menuitem"]')].some((item) => item.textContent === label));
    [...document.querySelectorAll<HTMLElement>('[role^="menuitem"]')].find((candidate) => candidate.textContent === label)!.click();
    await until(() => drawnInOrder(expected));
    // The sorted table's frame is drawn before the next click, which a user makes in a task of its own.
    await nextFrame();
    await new Promise((done) => setTimeout(done, 0));
  }
  await new Promise((done) => setTimeout(done, 50));
  observer.disconnect();
  return longest;
};

window.timeScroll = () => scrollStep(viewHost.querySelector(".crdb-body")!);
window.timeScrollBaseline = () => scrollStep(plainHost);

await vault.open();
await vault.whenSearchReady();
createRoot(viewHost).render(<DatabaseView leafId="bench" state={{ file: DB }} setState={() => undefined} app={ctx} active inSidebar={false} />);
await until(() => gridRowCount() === ROWS + 1 && firstDrawnRow() !== null);
plainTable(definition(), "asc");
window.benchReady = true;
