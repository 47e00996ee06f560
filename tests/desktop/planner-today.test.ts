// The Today page in the real window: an empty day, the quick event form, a
// due task ticked in its note and a habit checked in, all checked on disk.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import type { PageUi } from "./support/ui";

let scratchVault: ScratchVault;
let app: DesktopApp | null = null;

beforeEach(() => {
  scratchVault = makeScratchVault("corvane-today-", "Today vault", { "Welcome.md": "# Welcome\n" });
});
afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault.remove();
});

function today(): string {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
}

const onDisk = (path: string) => join(scratchVault.root, path);
const read = (path: string) => readFileSync(onDisk(path), "utf8");

async function open(): Promise<{ desktop: DesktopApp; ui: PageUi }> {
  const opened = await openVault(scratchVault);
  app = opened.app;
  return { desktop: opened.app, ui: opened.ui };
}

describe("the Today page in the real window", () => {
  it("greets an empty day, adds an event, ticks a due task and checks a habit in", async () => {
    const { desktop, ui } = await open();
    await ui.click(await ui.byRole("button", "Open Today page"));
    await ui.find(".crpl-today");
    expect(await ui.text(".crpl-today__summary")).toBe("A clear day");
    expect(await desktop.execute<string>(`return document.querySelector(".crpl-card--timeline .crpl-card__empty").textContent;`)).toBe("🌿 Nothing planned. Enjoy the free time.");

    await ui.click(await ui.byRole("textbox", "Add an event today…"));
    await ui.type("Call Ana");
    // The time field is set as the page's own picker would; WebDriver has no keys for its segments.
    await desktop.execute(`
      const input = document.querySelector(".crpl-quick__time");
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "15:00");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    `);
    await ui.click(await ui.byRole("button", "Add"));
    await ui.waitUntil(() => Promise.resolve(existsSync(onDisk("Events/Call Ana.md"))), { message: "the event on disk" });
    expect(read("Events/Call Ana.md")).toBe(`---\nduring:\n  start: ${today()}T15:00\n  end: ${today()}T16:00\n---\n`);
    await ui.waitUntil(`return document.querySelector(".crpl-today__summary").textContent === "1 event";`);

    writeFileSync(onDisk("Errands.md"), `- [ ] Pay rent due:: ${today()}\n`);
    mkdirSync(onDisk("Habits"));
    writeFileSync(onDisk("Habits/Habits.md"), "---\nhabit-tracker: true\ndatabase: {}\n---\n");
    writeFileSync(onDisk("Habits/Water.md"), "---\nrepeat: daily\n---\n");
    const due = await ui.byRole("checkbox", "Done: Pay rent", { timeoutMs: 10_000 });
    await ui.click(due);
    await ui.waitUntil(() => Promise.resolve(read("Errands.md").startsWith("- [x] Pay rent")), { message: "the task ticked on disk" });
    await ui.click(await ui.find(".crpl-habit", { timeoutMs: 10_000 }));
    await ui.waitUntil(() => Promise.resolve(read("Habits/Water.md").includes(`log:\n  - ${today()}`)), { message: "the habit checked in" });
  });
});
