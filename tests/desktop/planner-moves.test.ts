// Moving planner items in the real window: an overnight block dragged
// straight down keeps its day, a timed item dragged to another month cell
// keeps its minute, and Alt+arrows move all-day chips and month chips a day.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import type { PageUi } from "./support/ui";

let scratchVault: ScratchVault;
let app: DesktopApp | null = null;

function dayText(date: Date): string {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

function dayAfter(day: string, days: number): string {
  const date = new Date(`${day}T12:00`);
  date.setDate(date.getDate() + days);
  return dayText(date);
}

const today = () => dayText(new Date());
// A day over inside this month: forward unless today is the month's last day.
const step = () => (dayAfter(today(), 1).slice(0, 7) === today().slice(0, 7) ? 1 : -1);

afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault.remove();
});

async function open(files: Record<string, string>): Promise<PageUi> {
  scratchVault = makeScratchVault("corvane-planner-moves-", "Moves vault", { "Welcome.md": "# Welcome\n", ...files });
  const opened = await openVault(scratchVault);
  app = opened.app;
  await opened.ui.click(await opened.ui.byRole("button", "Open calendar"));
  await opened.ui.find(".crpl-grid__scroll");
  return opened.ui;
}

const onDisk = (path: string) => readFileSync(join(scratchVault.root, path), "utf8");

async function chooseMode(ui: PageUi, mode: string) {
  await app!.execute(
    `const select = document.querySelector('select[aria-label="Calendar view"]');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[0]);
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    mode,
  );
  await ui.find(mode === "month" ? ".crpl-month__cell" : ".crpl-grid__scroll");
}

/** Presses at the centre of `from` and lets go `by` pixels away, in two steps. */
async function drag(from: string, by: { x: number; y: number }) {
  const box = await app!.execute<{ x: number; y: number }>(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, from);
  const half = { x: Math.round(by.x / 2), y: Math.round(by.y / 2) };
  await app!.session.performActions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(box.x), y: Math.round(box.y) },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", duration: 150, origin: "pointer", x: half.x, y: half.y },
        { type: "pointerMove", duration: 150, origin: "pointer", x: Math.round(by.x) - half.x, y: Math.round(by.y) - half.y },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
  await app!.session.releaseActions();
}

const item = (path: string, start: string) => `[data-occurrence="${path}#${start}"]`;

describe("moving planner items in the real window", () => {
  it("keeps the day of an overnight block dragged straight down, and the minute of a timed item dragged in the month", async () => {
    const yesterday = dayAfter(today(), -1);
    const ui = await open({
      "Events/Night.md": `---\nduring:\n  start: ${yesterday}T22:00\n  end: ${today()}T02:00\n---\n`,
      "Events/Focus.md": `---\nduring:\n  start: ${today()}T10:10\n  end: ${today()}T10:40\n---\n`,
    });
    // One day shown: the block began the day before, outside the shown range.
    await chooseMode(ui, "day");
    await app!.execute(`document.querySelector(".crpl-grid__scroll").scrollTop = 0;`);
    const night = `.crpl-block${item("Events/Night.md", `${yesterday}T22:00`)}`;
    await ui.find(night);
    await drag(night, { x: 0, y: 48 });
    await ui.waitUntil(async () => onDisk("Events/Night.md").includes("T23:00"), { message: "the night moved on disk" });
    expect(onDisk("Events/Night.md")).toBe(`---\nduring:\n  start: ${yesterday}T23:00\n  end: ${today()}T03:00\n---\n`);

    await chooseMode(ui, "month");
    const other = dayAfter(today(), step());
    const chip = `.crpl-chip${item("Events/Focus.md", `${today()}T10:10`)}`;
    await ui.find(chip);
    const [from, to] = [await ui.rect(chip), await ui.rect(`.crpl-month__cell[data-cell="${other}"]`)];
    await drag(chip, { x: to.x + to.width / 2 - (from.x + from.width / 2), y: to.y + to.height / 2 - (from.y + from.height / 2) });
    await ui.waitUntil(async () => onDisk("Events/Focus.md").includes(other), { message: "the focus block moved on disk" });
    expect(onDisk("Events/Focus.md")).toBe(`---\nduring:\n  start: ${other}T10:10\n  end: ${other}T10:40\n---\n`);
  });

  it("moves an all-day chip and a month chip a day with Alt+arrows", async () => {
    const ui = await open({ "Events/Fair.md": `---\nduring: ${today()}\n---\n` });
    const [forward, back] = step() === 1 ? ["Alt+ArrowRight", "Alt+ArrowLeft"] : ["Alt+ArrowLeft", "Alt+ArrowRight"];
    const other = dayAfter(today(), step());

    await chooseMode(ui, "day");
    await app!.execute(`arguments[0].focus();`, await ui.find(`.crpl-grid__allday ${item("Events/Fair.md", today())}`));
    await ui.press(forward);
    await ui.waitUntil(async () => onDisk("Events/Fair.md").includes(other), { message: "the all-day chip moved on disk" });
    expect(onDisk("Events/Fair.md")).toBe(`---\nduring:\n  start: ${other}\n---\n`);

    await chooseMode(ui, "month");
    await app!.execute(`arguments[0].focus();`, await ui.find(`.crpl-month ${item("Events/Fair.md", other)}`));
    await ui.press(back);
    await ui.waitUntil(async () => onDisk("Events/Fair.md").includes(`start: ${today()}`), { message: "the month chip moved on disk" });
    await ui.waitUntil(`return document.activeElement?.dataset.occurrence === ${JSON.stringify(`Events/Fair.md#${today()}`)};`, { message: "focus kept on the moved chip" });
  });
});
