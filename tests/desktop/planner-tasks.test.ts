// The Tasks view in the real window: the Inbox of a vault with 205 open
// checkboxes pages at 200, Space ticks a task in its note on disk, the ticked
// row stays until the list changes, and a task edited on disk is refused.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import type { PageUi } from "./support/ui";

const TASKS = 205;
let scratchVault: ScratchVault;
let app: DesktopApp | null = null;

function taskLines(): string {
  return Array.from({ length: TASKS }, (_, index) => `- [ ] Task ${String(index).padStart(3, "0")}`).join("\n") + "\n";
}

beforeEach(() => {
  scratchVault = makeScratchVault("corvane-tasks-", "Task vault", {
    "Welcome.md": "# Welcome\n",
    "Chores.md": taskLines(),
    "Dated.md": "- [ ] Pay rent due:: 2099-01-01\n",
  });
});
afterEach(async () => {
  await app?.close();
  app = null;
  scratchVault.remove();
});

const chores = () => readFileSync(join(scratchVault.root, "Chores.md"), "utf8");
const rowCount = (desktop: DesktopApp) => desktop.execute<number>(`return document.querySelectorAll(".crtk-item").length;`);

async function open(): Promise<{ desktop: DesktopApp; ui: PageUi }> {
  const opened = await openVault(scratchVault);
  app = opened.app;
  return { desktop: opened.app, ui: opened.ui };
}

describe("the Tasks view in the real window", () => {
  it("pages the inbox, ticks by Space on disk and keeps the ticked row until the list changes", async () => {
    const { desktop, ui } = await open();
    await ui.click(await ui.byRole("button", "Open inbox"));
    await ui.waitUntil(async () => (await rowCount(desktop)) === 200, { message: "200 rows" });
    expect(await ui.text(".crtk-more")).toBe("Show more (5 left)");
    expect(await desktop.execute<string>(`return document.querySelector(".crtk-group__title").textContent;`)).toBe("Open tasks without a date 205");

    await desktop.execute(`document.querySelector(".crtk-item").focus();`);
    await ui.press("Space");
    await ui.waitUntil(() => Promise.resolve(chores().startsWith("- [x] Task 000\n")), { message: "the first task ticked on disk" });
    await ui.waitUntil(`return document.querySelector(".crtk-item").classList.contains("is-complete");`);
    // The list refreshes without the ticked task, which stays listed as ticked.
    await ui.settle();
    expect(await desktop.execute<string>(`return document.querySelector(".crtk-item").textContent;`)).toContain("Task 000");

    await ui.click(await ui.byRole("button", "Show more (5 left)"));
    await ui.waitUntil(async () => (await rowCount(desktop)) === 205, { message: "every row" });

    // A task edited on disk after it was listed is not ticked blindly.
    // The row is focused first, so Space lands before the watcher brings the edit.
    await desktop.execute(`document.querySelectorAll(".crtk-item")[1].focus();`);
    writeFileSync(join(scratchVault.root, "Chores.md"), chores().replace("- [ ] Task 001", "- [ ] Task one, renamed"));
    await ui.press("Space");
    await ui.waitUntil(`return [...document.querySelectorAll(".cr-toast")].some((t) => t.textContent.includes('Could not update "Task 001": The task changed since it was listed'));`, {
      message: "the changed-task notice",
    });
    expect(chores()).toContain("- [ ] Task one, renamed");

    await ui.click(await ui.byRole("tab", "Upcoming"));
    await ui.waitUntil(`return document.querySelector(".crtk-head__title")?.textContent === "Upcoming";`);
    await ui.click(await ui.byRole("tab", "Inbox"));
    await ui.waitUntil(async () => (await rowCount(desktop)) === 200, { message: "the ticked row forgotten" });
    expect(await desktop.execute<string>(`return document.querySelector(".crtk-item").textContent;`)).not.toContain("Task 000");
  });
});
