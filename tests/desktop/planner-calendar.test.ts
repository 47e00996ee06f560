// The Calendar in the real window: a week with a timed event, the month
// grid, stepping a month and "t" back to today; blocks moved and resized by
// real pointer drags and by Alt+arrows, an event created by dragging over
// empty time, and one occurrence of a series moved through its dialog.
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
let scratchVault: ScratchVault;
let app: DesktopApp | null = null;

function today(): string {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
}

function dayAfter(day: string, days: number): string {
  const date = new Date(`${day}T12:00`);
  date.setDate(date.getDate() + days);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

const GYM = () => `---\nduring:\n  start: ${today()}T18:00\n  end: ${today()}T19:00\nrepeat: weekly\n---\nLeg day\n`;

beforeEach(() => {
  scratchVault = makeScratchVault("corvane-calendar-", "Calendar vault", {
    "Welcome.md": "# Welcome\n",
    "Events/Review.md": `---\nduring:\n  start: ${today()}T14:00\n  end: ${today()}T15:30\n---\n`,
    "Events/Gym.md": GYM(),
  });
});
afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault.remove();
});

describe("the Calendar in the real window", () => {
  it("shows the week's blocks, steps a month and goes back to today by key", async () => {
    const opened = await openVault(scratchVault);
    app = opened.app;
    const { ui } = opened;
    await ui.click(await ui.byRole("button", "Open calendar"));
    const block = await ui.byRole("button", "Review, 14:00 – 15:30");
    expect(await app.execute<string>(`return document.querySelector(".crpl-block").textContent;`)).toBe("Review14:00 – 15:30");
    expect(block).toBeTruthy();

    await app.execute(`
      const select = document.querySelector('select[aria-label="Calendar view"]');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, "month");
      select.dispatchEvent(new Event("change", { bubbles: true }));
    `);
    await ui.find(".crpl-month__cell");
    const now = new Date();
    const thisMonth = `${MONTHS[now.getMonth()]} ${now.getFullYear()}`;
    expect(await ui.text(".crpl-calendar__title")).toBe(thisMonth);
    await ui.click(await ui.byRole("button", "Next month"));
    await ui.waitUntil(`return document.querySelector(".crpl-calendar__title").textContent !== ${JSON.stringify(thisMonth)};`);
    await app.execute(`document.querySelector(".crpl-calendar").focus();`);
    await ui.press("t");
    await ui.waitUntil(`return document.querySelector(".crpl-calendar__title").textContent === ${JSON.stringify(thisMonth)};`, { message: "back to this month" });
    expect(await app.execute<number>(`return document.querySelectorAll(".crpl-month__cell").length % 7;`)).toBe(0);
  });

  it("moves, resizes and creates events by real drags and keys, and asks before moving one of a series", async () => {
    const opened = await openVault(scratchVault);
    app = opened.app;
    const { ui } = opened;
    const session = app.session;
    const onDisk = (path: string) => readFileSync(join(scratchVault.root, path), "utf8");
    // Where on the screen a point of an element is (from its centre), scrolled or not.
    const pointOf = async (selector: string, offset: { x: number; y: number }) => {
      const box = await app!.execute<{ x: number; y: number }>(
        `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
        selector,
      );
      return { x: box.x + offset.x, y: box.y + offset.y };
    };
    const drag = async (selector: string, from: { x: number; y: number }, by: { x: number; y: number }) => {
      const start = await pointOf(selector, from);
      await session.performActions([
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(start.x), y: Math.round(start.y) },
            { type: "pointerDown", button: 0 },
            { type: "pointerMove", duration: 150, origin: "pointer", x: Math.round(by.x / 2), y: Math.round(by.y / 2) },
            { type: "pointerMove", duration: 150, origin: "pointer", x: Math.round(by.x - Math.round(by.x / 2)), y: Math.round(by.y - Math.round(by.y / 2)) },
            { type: "pointerUp", button: 0 },
          ],
        },
      ]);
      await session.releaseActions();
    };
    await ui.click(await ui.byRole("button", "Open calendar"));
    await ui.find(".crpl-grid__scroll");
    await app.execute(`document.querySelector(".crpl-grid__scroll").scrollTop = 8 * 48;`);
    const columns = await app.execute<string[]>(`return [...document.querySelectorAll(".crpl-grid__dayhead")].map((head) => head.textContent);`);
    const column = await ui.rect(".crpl-grid__column.is-today");
    const todayIndex = await app.execute<number>(`return [...document.querySelectorAll(".crpl-grid__column")].indexOf(document.querySelector(".crpl-grid__column.is-today"));`);
    // A day over, to the right unless today is the week's last column.
    const shift = todayIndex < columns.length - 1 ? 1 : -1;
    const other = dayAfter(today(), shift);

    // Dragged an hour down and a day over: the note's span moves, its length kept.
    const block = (label: string) => `.crpl-block[aria-label="${label}"]`;
    await ui.byRole("button", "Review, 14:00 – 15:30");
    await drag(block("Review, 14:00 – 15:30"), { x: 0, y: -10 }, { x: shift * column.width, y: 48 });
    await ui.waitUntil(async () => onDisk("Events/Review.md").includes(`start: ${other}T15:00`), { message: "Review moved on disk" });
    expect(onDisk("Events/Review.md")).toBe(`---\nduring:\n  start: ${other}T15:00\n  end: ${other}T16:30\n---\n`);

    // Its bottom edge dragged half an hour down: only the end moves. (The
    // moved block is drawn anew once the index has the note's new place.)
    await ui.waitUntil(`return document.querySelector(".crpl-block.is-moving") === null;`, { message: "the move settled" });
    const moved = await ui.byRole("button", "Review, 15:00 – 16:30");
    const movedRect = await ui.rect(moved);
    await drag(block("Review, 15:00 – 16:30"), { x: 0, y: movedRect.height / 2 - 2 }, { x: 0, y: 24 });
    await ui.waitUntil(async () => onDisk("Events/Review.md").includes(`end: ${other}T17:00`), { message: "Review resized on disk" });
    expect(onDisk("Events/Review.md")).toContain(`start: ${other}T15:00`);

    // Keys on the focused block: a quarter hour down, then a day back.
    await app.execute(`arguments[0].focus();`, await ui.byRole("button", "Review, 15:00 – 17:00"));
    await ui.press("Alt+ArrowDown");
    await ui.waitUntil(async () => onDisk("Events/Review.md").includes(`start: ${other}T15:15`), { message: "Alt+ArrowDown on disk" });
    await ui.byRole("button", "Review, 15:15 – 17:15");
    await ui.waitUntil(`return document.activeElement?.getAttribute("aria-label") === "Review, 15:15 – 17:15";`, { message: "focus kept on the moved block" });
    await ui.press(shift === 1 ? "Alt+ArrowLeft" : "Alt+ArrowRight");
    await ui.waitUntil(async () => onDisk("Events/Review.md").includes(`start: ${today()}T15:15`), { message: "Alt+arrow a day on disk" });
    expect(onDisk("Events/Review.md")).toBe(`---\nduring:\n  start: ${today()}T15:15\n  end: ${today()}T17:15\n---\n`);

    // A drag over empty time from 9:00 to 10:00, named "Standup".
    await drag(`.crpl-grid__column:nth-of-type(${todayIndex + shift + 2})`, { x: 0, y: -column.height / 2 + 9 * 48 + 2 }, { x: 0, y: 48 });
    const title = await ui.byRole("textbox", "Event title");
    expect(title).toBeTruthy();
    await ui.type("Standup");
    await ui.press("Enter");
    await ui.waitUntil(async () => existsSync(join(scratchVault.root, "Events/Standup.md")), { message: "Events/Standup.md created" });
    expect(onDisk("Events/Standup.md")).toBe(`---\nduring:\n  start: ${other}T09:00\n  end: ${other}T10:00\n---\n`);
    await ui.waitUntil(`return document.body.textContent.includes('Created "Standup" in Events.');`, { message: "the created notice" });

    // Escape drops a named draft: no file.
    await drag(`.crpl-grid__column:nth-of-type(${todayIndex + shift + 2})`, { x: 0, y: -column.height / 2 + 11 * 48 + 2 }, { x: 0, y: 48 });
    await ui.byRole("textbox", "Event title");
    await ui.type("Lunch");
    await ui.press("Escape");
    await ui.waitUntil(`return document.querySelector(".crpl-draft") === null;`, { message: "the draft gone" });
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(readdirSync(join(scratchVault.root, "Events")).sort()).toEqual(["Gym.md", "Review.md", "Standup.md"]);

    // One "Gym" of the weekly series: the note rewritten during the drag is left alone and the block goes back.
    await app.execute(`document.querySelector(".crpl-grid__scroll").scrollTop = 12 * 48;`);
    const gymLabel = "Gym, 18:00 – 19:00, repeats";
    await ui.byRole("button", gymLabel);
    const gymAt = await pointOf(block(gymLabel), { x: 0, y: -10 });
    const rewritten = GYM() + "Rewritten elsewhere\n";
    await session.performActions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(gymAt.x), y: Math.round(gymAt.y) },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", duration: 200, origin: "pointer", x: 0, y: 48 },
        ],
      },
    ]);
    writeFileSync(join(scratchVault.root, "Events/Gym.md"), rewritten);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await session.performActions([
      { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 50, origin: "pointer", x: 0, y: 2 }, { type: "pointerUp", button: 0 }] },
    ]);
    await session.releaseActions();
    const dialog = await ui.byRole("dialog", 'Move "Gym"?');
    expect(await app.execute<string[]>(`return [...arguments[0].querySelectorAll("button")].map((button) => button.textContent).filter((text) => text !== "");`, dialog)).toEqual(
      expect.arrayContaining(["Cancel", "All events", "This event"]),
    );
    expect((await ui.focused())?.name).toBe("This event");
    await ui.press("Enter");
    await ui.waitUntil(`return document.body.textContent.includes('Could not move "Gym": the note changed while you were dragging. Try again.');`, { message: "the conflict notice" });
    await ui.byRole("button", gymLabel);
    expect(onDisk("Events/Gym.md")).toBe(rewritten);

    // "Cancel" changes no file.
    const before = readdirSync(join(scratchVault.root, "Events")).sort();
    await drag(block(gymLabel), { x: 0, y: -10 }, { x: 0, y: 48 });
    await ui.click(await ui.byRole("button", "Cancel"));
    await ui.byRole("button", gymLabel);
    expect(onDisk("Events/Gym.md")).toBe(rewritten);
    expect(readdirSync(join(scratchVault.root, "Events")).sort()).toEqual(before);

    // "This event": a dated copy holds the moved occurrence and the series skips the day.
    await drag(block(gymLabel), { x: 0, y: -10 }, { x: 0, y: 48 });
    await ui.click(await ui.byRole("button", "This event"));
    const copy = `Events/Gym (${today()}).md`;
    await ui.waitUntil(async () => existsSync(join(scratchVault.root, copy)), { message: "the dated copy" });
    expect(onDisk(copy)).toBe(`---\nduring:\n  start: ${today()}T19:00\n  end: ${today()}T20:00\n---\nLeg day\nRewritten elsewhere\n`);
    await ui.waitUntil(async () => onDisk("Events/Gym.md").includes(`skip:`), { message: "the skip on disk" });
    expect(onDisk("Events/Gym.md")).toContain(`- ${today()}`);
    await ui.byRole("button", `Gym (${today()}), 19:00 – 20:00`);
  });
});
