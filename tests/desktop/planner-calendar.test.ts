// The Calendar in the real window: a week with a timed event, the month
// grid, stepping a month and "t" back to today.
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
let scratchVault: ScratchVault;
let app: DesktopApp | null = null;

function today(): string {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
}

beforeEach(() => {
  scratchVault = makeScratchVault("corvane-calendar-", "Calendar vault", {
    "Welcome.md": "# Welcome\n",
    "Events/Review.md": `---\nduring:\n  start: ${today()}T14:00\n  end: ${today()}T15:30\n---\n`,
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
});
