// The Calendar mounted over the planner benchmark's seeded vault of 10,000
// notes (in memory), timed against building the planner's sources and the
// occurrences of the window it shows, in the same page.
import { useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import {
  createCommandRegistry,
  createSettingsStore,
  createWorkspaceStore,
  plannerOccurrences,
  type AppEvents,
  type SessionContext,
} from "../../../web/core/src/index";
import { Emitter, MemoryVaultFs, detectPlatform } from "../../../web/shared-types/src/index";
import "../../../web/ui/src/index";
import { createVaultEngine } from "../../../web/vault-engine/src/index";
import CalendarView from "../../../web/app/src/planner/CalendarView";
import { stepDate, viewRange } from "../../../web/app/src/planner/calendarRange";
import { plannerSources } from "../../../web/app/src/planner/plannerSources";
import { plannerVaultFiles } from "../../planner/plannerVault";

declare global {
  interface Window {
    benchReady: boolean;
    describe(): string;
    timeMonthStep(): Promise<number>;
    timeMonthBaseline(): number;
    timeIndexChange(): Promise<number>;
    timeWeekBaseline(): number;
  }
}

const MONTH_DATE = "2025-04-15";
const WEEK_DATE = "2025-03-19";
// The event an outside program keeps moving between two hours of the shown week.
const EDITED = "Events/Bench review.md";
const HOURS = ["09", "11"];

const files = plannerVaultFiles();
files.set(EDITED, `---\nduring:\n  start: ${WEEK_DATE}T09:00\n  end: ${WEEK_DATE}T10:00\n---\n`);
const fs = new MemoryVaultFs(Object.fromEntries(files));
const vault = createVaultEngine({ fs, name: "Bench", watchDebounceMs: 0, updateBatchMs: 0 });
const settings = createSettingsStore({});
const platform = detectPlatform();
const ctx: SessionContext = {
  platform,
  vault,
  settings,
  commands: createCommandRegistry({ settings, platform }),
  workspace: createWorkspaceStore(),
  notices: { show: (message) => console.warn(message) },
  events: new Emitter<AppEvents>(),
};

async function until(check: () => boolean): Promise<void> {
  while (!check()) await new Promise((done) => setTimeout(done, 0));
}

/** The Calendar as a workspace leaf holds it: its state merged by `setState`. */
function Leaf({ initial }: { initial: Record<string, unknown> }) {
  const [state, setState] = useState(initial);
  return <CalendarView leafId="bench" state={state} setState={(patch) => setState((current) => ({ ...current, ...patch }))} app={ctx} active inSidebar={false} />;
}

const monthHost = document.getElementById("month")!;
const weekHost = document.getElementById("week")!;
let shown: { root: Root; mode: "month" | "week" } | null = null;

/** Shows one Calendar at a time, so each figure times the one view it names. */
async function show(mode: "month" | "week"): Promise<void> {
  if (shown?.mode === mode) return;
  shown?.root.unmount();
  const host = mode === "month" ? monthHost : weekHost;
  const root = createRoot(host);
  root.render(<Leaf initial={{ mode, date: mode === "month" ? MONTH_DATE : WEEK_DATE, inbox: false }} />);
  shown = { root, mode };
  await until(() => host.querySelector(mode === "month" ? ".crpl-month__cell" : ".crpl-block") !== null);
}

function windowOccurrences(window: { start: string; end: string }): number {
  return plannerOccurrences(plannerSources(ctx), window).length;
}

let monthDate = MONTH_DATE;
let forward = false;
let baselineDate = MONTH_DATE;
let baselineForward = false;

window.describe = () => `notes: ${vault.allNotes().length}, month items: ${windowOccurrences(viewRange("month", MONTH_DATE))}, week items: ${windowOccurrences(viewRange("week", WEEK_DATE))}`;

window.timeMonthStep = async () => {
  await show("month");
  forward = !forward;
  monthDate = stepDate("month", monthDate, forward ? 1 : -1);
  const first = viewRange("month", monthDate).start;
  const start = performance.now();
  monthHost.querySelector<HTMLButtonElement>(`[aria-label="${forward ? "Next" : "Previous"} month"]`)!.click();
  await until(() => monthHost.querySelector(`.crpl-month__cell[data-cell="${first}"]`) !== null);
  void monthHost.querySelector(".crpl-month")!.getBoundingClientRect();
  return performance.now() - start;
};

window.timeMonthBaseline = () => {
  baselineForward = !baselineForward;
  baselineDate = stepDate("month", baselineDate, baselineForward ? 1 : -1);
  const start = performance.now();
  windowOccurrences(viewRange("month", baselineDate));
  return performance.now() - start;
};

let edit = 0;
window.timeIndexChange = async () => {
  await show("week");
  edit += 1;
  const hour = HOURS[edit % HOURS.length]!;
  const label = `Bench review, ${Number(hour)}:00 – ${Number(hour) + 1}:00`;
  const start = performance.now();
  await fs.writeText(EDITED, `---\nduring:\n  start: ${WEEK_DATE}T${hour}:00\n  end: ${WEEK_DATE}T${Number(hour) + 1}:00\n---\n`);
  await until(() => weekHost.querySelector(`.crpl-block[aria-label="${label}"]`) !== null);
  void weekHost.querySelector(".crpl-grid")!.getBoundingClientRect();
  return performance.now() - start;
};

window.timeWeekBaseline = () => {
  const start = performance.now();
  windowOccurrences(viewRange("week", WEEK_DATE));
  return performance.now() - start;
};

await vault.open();
await vault.whenSearchReady();
await show("month");
window.benchReady = true;
