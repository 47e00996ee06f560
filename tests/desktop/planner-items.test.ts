// Planner items in the real window: inbox tasks dropped by the real pointer
// on the Calendar's time grid and the Today timeline, the item popover with
// its icon picker and "Join", "Join" of a link read from a note's body, and
// the month walked by keys. Links open through the system's handler, here a
// recording fake registered for https.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { makeScratchVault, type ScratchVault } from "./support/openVault";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";
import { screenInput } from "./support/xdotool";

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
let scratchVault: ScratchVault;
let opener: string;
let app: DesktopApp | null = null;

function dayText(date: Date): string {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

function today(): string {
  return dayText(new Date());
}

const onDisk = (path: string) => join(scratchVault.root, path);
const read = (path: string) => readFileSync(onDisk(path), "utf8");
const opened = () => (existsSync(join(opener, "opened.txt")) ? readFileSync(join(opener, "opened.txt"), "utf8").trim().split("\n") : []);

beforeEach(() => {
  const day = today();
  scratchVault = makeScratchVault("corvane-planner-items-", "Planner items", {
    "Welcome.md": "# Welcome\n",
    "Tasks/Call Ann.md": "---\ndone: false\n---\nAbout the report\n",
    "Tasks/Book flights.md": "---\ntags: [task]\n---\n",
    "Events/Review.md": `---\nduring:\n  start: ${day}T14:00\n  end: ${day}T15:00\nlocation: <b>Room 4</b> \u202eevil\nmeeting: https://meet.example/review\n---\nSee [[Welcome]].\n`,
    "Events/Sync.md": `---\nduring:\n  start: ${day}T16:00\n  end: ${day}T16:30\nmeeting: javascript:alert(1)\n---\nJoin: https://meet.example/sync-from-body\n`,
  });
  // A stand-in for the system's browser: every https link it is given is written down.
  opener = mkdtempSync(join(tmpdir(), "corvane-opener-"));
  mkdirSync(join(opener, "applications"));
  writeFileSync(join(opener, "record.sh"), `#!/bin/sh\nprintf '%s\\n' "$1" >> ${JSON.stringify(join(opener, "opened.txt"))}\n`);
  chmodSync(join(opener, "record.sh"), 0o755);
  writeFileSync(
    join(opener, "applications", "corvane-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${join(opener, "record.sh")} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`,
  );
});
afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault.remove();
  rmSync(opener, { recursive: true, force: true });
});

async function open(): Promise<{ desktop: DesktopApp; ui: PageUi }> {
  const id = vaultIdFor(scratchVault.root);
  app = await startApp({
    env: { XDG_DATA_HOME: opener },
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: scratchVault.name, path: scratchVault.root, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
      writeFileSync(join(dirname(dataFolder), "mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=corvane-recorder.desktop\n");
    },
  });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  return { desktop: app, ui };
}

describe("planner items in the real window", () => {
  it("schedules inbox tasks dropped on the week's time grid and on the Today timeline", async () => {
    const { desktop, ui } = await open();
    const screen = await screenInput(desktop);
    await ui.click(await ui.byRole("button", "Open calendar"));
    const row = await ui.find(".crpl-inbox__row", { timeoutMs: 10_000 });
    expect(await desktop.execute<string[]>(`return [...document.querySelectorAll(".crpl-inbox__text")].map((item) => item.textContent);`)).toEqual(["Book flights", "Call Ann"]);
    await desktop.execute(`document.querySelector(".crpl-grid__scroll").scrollTop = 8 * 48;`);
    // The real pointer carries "Call Ann" to 10:00 (a few pixels in) of today's column.
    const callAnn = await ui.find(".crpl-inbox__row:nth-child(2)");
    const column = await ui.find(".crpl-grid__column.is-today");
    await screen.drag(callAnn, column, { from: { x: 0.25, y: 0.5 }, to: { x: 0.5, y: (10 * 48 + 4) / (24 * 48) } });
    await ui.waitUntil(async () => read("Tasks/Call Ann.md").includes("during:"), { message: "Call Ann scheduled on disk" });
    expect(read("Tasks/Call Ann.md")).toBe(`---\ndone: false\nduring:\n  start: ${today()}T10:00\n  end: ${today()}T11:00\n---\nAbout the report\n`);
    await ui.byRole("button", "Call Ann, 10:00 – 11:00");
    expect(row).toBeTruthy();

    // Today's inbox keeps "Book flights"; dropped on an hour's row it takes that hour.
    await ui.click(await ui.byRole("button", "Open Today page"));
    // Once the page has settled: "Call Ann" on the timeline and out of the inbox.
    await ui.waitUntil(
      `return [...document.querySelectorAll(".crpl-today .crpl-inbox__text")].map((item) => item.textContent).join() === "Book flights"
        && document.querySelector(".crpl-card--timeline").textContent.includes("Call Ann");`,
      { timeoutMs: 10_000, message: "the Today page settled" },
    );
    // The timeline runs from the earlier of 8:00 and the hour now to the later of
    // 20:00 and the next hour, so which rows sit in view beside the inbox
    // depends on the time of day: the task goes to the middle one of those.
    await desktop.execute(`document.querySelector(".crpl-today .crpl-inbox__row").scrollIntoView({ block: "center" });`);
    const hour = await desktop.execute<number>(`
      const view = document.querySelector(".crpl-today").getBoundingClientRect();
      const rows = [...document.querySelectorAll(".crpl-today .crpl-hour")].filter((row) => {
        const box = row.getBoundingClientRect();
        return box.top >= view.top && box.bottom <= view.bottom && Number(row.dataset.hour) < 23;
      });
      return rows.length === 0 ? -1 : Number(rows[Math.floor(rows.length / 2)].dataset.hour);`);
    expect(hour).toBeGreaterThanOrEqual(0);
    await screen.drag(".crpl-today .crpl-inbox__row", `.crpl-hour[data-hour="${hour}"]`, { from: { x: 0.25, y: 0.5 }, to: { x: 0.6, y: 0.5 } });
    await ui.waitUntil(async () => read("Tasks/Book flights.md").includes("during:"), { message: "Book flights scheduled on disk" });
    const at = (h: number) => `${today()}T${String(h).padStart(2, "0")}:00`;
    expect(read("Tasks/Book flights.md")).toBe(`---\ntags: [task]\nduring:\n  start: ${at(hour)}\n  end: ${at(hour + 1)}\n---\n`);
    await ui.waitUntil(`return document.querySelector(".crpl-today .crpl-inbox") === null;`, { message: "the inbox emptied" });
  });

  it("schedules a task note dragged from the Tasks view onto a month cell, and moves the month chip a day by a pointer drag", async () => {
    const { desktop, ui } = await open();
    const session = "window.__corvaneAutomation.appStore().getState().session";
    await desktop.execute(`${session}.workspace.openView({ type: "planner-calendar", state: { mode: "month", inbox: false } });`);
    await ui.find(".crpl-month__cell");
    await desktop.execute(`${session}.workspace.openView({ type: "tasks", state: { mode: "inbox" } }, { split: "right" });`);
    const row = await ui.find('.crtk-item[draggable="true"]', { timeoutMs: 10_000 });
    const text = await desktop.execute<string>(`return arguments[0].querySelector(".crtk-item__text").textContent;`, row);
    const path = text === "Call Ann" ? "Tasks/Call Ann.md" : "Tasks/Book flights.md";
    const screen = await screenInput(desktop);
    await screen.drag(row, `.crpl-month__cell[data-cell="${today()}"]`, { from: { x: 0.3, y: 0.5 }, to: { x: 0.5, y: 0.7 } });
    await ui.waitUntil(async () => read(path).includes(`during:\n  start: ${today()}\n`), { message: "the task on today, all day" });

    // The chip dragged by the real pointer to the next cell (or the one before
    // on a Sunday), right after an HTML drop, which WebKitGTK ends with its
    // pointer still counted as pressed: the press comes as a mousedown alone.
    const chip = `.crpl-month__cell[data-cell="${today()}"] .crpl-chip[aria-label^="${text}"]`;
    await ui.find(chip, { timeoutMs: 10_000 });
    const weekday = (new Date().getDay() + 6) % 7;
    const target = new Date();
    target.setDate(target.getDate() + (weekday < 6 ? 1 : -1));
    await screen.drag(chip, `.crpl-month__cell[data-cell="${dayText(target)}"]`, { to: { x: 0.5, y: 0.7 } });
    await ui.waitUntil(async () => read(path).includes(`start: ${dayText(target)}\n`), { message: "the chip moved a day on disk" });
    expect(await desktop.execute<number>(`return document.querySelectorAll(".crpl-pop").length;`)).toBe(0);
  });

  it("opens an item's popover by click and key, sets its icon and joins its meeting through the opener", async () => {
    const { desktop, ui } = await open();
    await ui.click(await ui.byRole("button", "Open calendar"));
    const review = await ui.byRole("button", "Review, 14:00 – 15:00, has a join link", { timeoutMs: 10_000 });
    await ui.click(review);
    const popover = await ui.find(".crpl-pop");
    expect(await desktop.execute<string>(`return arguments[0].querySelector(".crpl-pop__title").textContent;`, popover)).toBe("Review");
    // Markup and a right-to-left override from the note stay text.
    expect(await desktop.execute<string>(`return arguments[0].querySelector(".crpl-pop__facts").textContent;`, popover)).toBe("📍 <b>Room 4</b> \u202eevil");
    expect(await desktop.execute<number>(`return arguments[0].querySelectorAll("b").length;`, popover)).toBe(0);
    expect(await desktop.execute<string[]>(`return [...arguments[0].querySelectorAll(".crpl-pop__pill")].map((pill) => pill.textContent);`, popover)).toEqual(["Welcome"]);
    expect(await desktop.execute<string[]>(`return [...arguments[0].querySelectorAll(".crpl-pop__actions button")].map((button) => button.textContent);`, popover)).toEqual(["Join", "Open note"]);

    await ui.click(await ui.byRole("button", "Join"));
    await ui.waitUntil(async () => opened().includes("https://meet.example/review"), { message: "the opener got the meeting link" });
    await ui.waitUntil(`return document.querySelector(".crpl-pop") === null;`, { message: "the popover closed" });

    // From the keyboard: Enter on the focused block, then the icon button and the picker.
    await desktop.execute(`arguments[0].focus();`, await ui.byRole("button", "Review, 14:00 – 15:00, has a join link"));
    await ui.press("Enter");
    await ui.click(await ui.byRole("button", "Set icon"));
    await ui.byRole("dialog", "Icon for Review");
    await ui.type("rocket");
    await ui.press("Enter");
    await ui.waitUntil(async () => read("Events/Review.md").includes("icon: 🚀"), { message: "the icon in the note" });
    await ui.waitUntil(`return document.querySelector('.crpl-block[aria-label^="Review"] .crpl-block__title').textContent === "🚀 Review";`, { message: "the icon on the block" });

    // A "Join" line in the body counts where the frontmatter's link is unsafe; the Today page offers it.
    await ui.click(await ui.byRole("button", "Open Today page"));
    const join = await ui.byRole("button", "Join Sync", { timeoutMs: 10_000 });
    await ui.click(join);
    await ui.waitUntil(async () => opened().includes("https://meet.example/sync-from-body"), { message: "the opener got the body's link" });
    expect(opened().some((url) => url.startsWith("javascript:"))).toBe(false);
  });

  it("walks the month's cells by arrow keys, stepping the month at its edge, and goes back with t", async () => {
    const { desktop, ui } = await open();
    await desktop.execute(`window.__corvaneAutomation.appStore().getState().session.workspace.openView({ type: "planner-calendar", state: { mode: "month" } });`);
    await ui.find(".crpl-month__cell");
    const now = new Date();
    const last = new Date(now.getFullYear(), now.getMonth() + 1, 0);
    const title = (date: Date) => `${MONTHS[date.getMonth()]} ${date.getFullYear()}`;
    expect(await ui.text(".crpl-calendar__title")).toBe(title(now));
    // The month's last day, then one to the right: the next month, focus on its 1st.
    await desktop.execute(`document.querySelector('.crpl-month__day[data-day="${dayText(last)}"]').focus();`);
    await ui.press("ArrowRight");
    const first = new Date(now.getFullYear(), now.getMonth() + 1, 1);
    await ui.waitUntil(`return document.querySelector(".crpl-calendar__title").textContent === ${JSON.stringify(title(first))};`, { message: "the next month" });
    await ui.waitUntil(`return document.activeElement?.dataset.day === ${JSON.stringify(dayText(first))};`, { message: "focus on the 1st" });
    await ui.press("ArrowDown");
    const week = new Date(first.getFullYear(), first.getMonth(), 8);
    await ui.waitUntil(`return document.activeElement?.dataset.day === ${JSON.stringify(dayText(week))};`, { message: "a week down" });
    expect((await ui.focused())?.name).toMatch(/, 0 items\. Open this day$/);
    await ui.pressEach("ArrowUp", "ArrowUp");
    await ui.waitUntil(`return document.querySelector(".crpl-calendar__title").textContent === ${JSON.stringify(title(now))};`, { message: "back a month" });
    await ui.press("t");
    await ui.waitUntil(`return document.activeElement?.dataset.day === ${JSON.stringify(today())};`, { message: "t on today" });
    await ui.press("Enter");
    await ui.waitUntil(`return document.querySelector(".crpl-grid__column.is-today") !== null && document.querySelectorAll(".crpl-grid__column").length === 1;`, { message: "the day opened" });
  });
});
