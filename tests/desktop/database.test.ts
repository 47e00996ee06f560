// Databases in the real window, by clicks and keys, with the files checked on
// disk: the table edited in place, the layouts, the view and schema settings,
// and the database commands with the template gallery.
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { noticeShown } from "./support/noteVault";
import { makeScratchVault, openVault, type ScratchVault } from "./support/openVault";
import type { PageUi } from "./support/ui";
import { screenInput } from "./support/xdotool";
import { LAUNCH_DB, writeLaunchDatabase } from "./databaseVault";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

let vault: ScratchVault;
let app: DesktopApp | null = null;

function manyRows(): Record<string, string> {
  const files: Record<string, string> = {
    "Chores/Chores.md": [
      "---",
      "database:",
      "  version: 1",
      "  properties:",
      "    done: checkbox",
      "  views:",
      "    - { name: Some, kind: table, limit: 10 }",
      "    - { name: Board, kind: board, groupBy: done, limit: 10 }",
      "---",
      "",
    ].join("\n"),
  };
  for (let n = 1; n <= 25; n += 1) files[`Chores/Chore ${n}.md`] = "";
  return files;
}

beforeEach(() => {
  vault = makeScratchVault("corvane-db-", "Db vault", {
    "Projects/Plan.md": "# Plan\n\nA plain note.\n",
    "Sketch.canvas": '{"nodes":[],"edges":[]}',
    ...manyRows(),
  });
  writeLaunchDatabase(vault.root);
});
afterEach(async () => {
  await app?.close();
  app = null;
  vault.remove();
});

const read = (path: string) => readFileSync(join(vault.root, path), "utf8");
const onDisk = (path: string) => existsSync(join(vault.root, path));

async function start(): Promise<PageUi> {
  const opened = await openVault(vault);
  app = opened.app;
  return opened.ui;
}

async function showDatabase(ui: PageUi, path: string, view?: string): Promise<void> {
  const state = view === undefined ? { file: path } : { file: path, view };
  await ui.app.execute(`${SESSION}.workspace.openView({ type: "database", state: ${JSON.stringify(state)} });`);
  await ui.find(".crdb-body", { timeoutMs: 15_000 });
  // The description arrives after the first drawing and moves the bar down.
  if (path === LAUNCH_DB) await ui.find(".crdb-head__desc");
  await ui.settle();
}

const cell = (title: string, key: string) => `.crdb-table__row[data-path="Launch/${title}.md"] [data-key="${key}"]`;

async function waitForFile(ui: PageUi, path: string, check: (text: string) => boolean, message: string): Promise<void> {
  await ui.waitUntil(async () => onDisk(path) && check(read(path)), { message, timeoutMs: 10_000 });
}

describe("database table", () => {
  it("edits cells from the keyboard and writes them into the row notes", async () => {
    const ui = await start();
    await showDatabase(ui, LAUNCH_DB);

    // Enter edits a text cell; Enter again writes it.
    await ui.click(cell("Brief the sales team", "owner"));
    await ui.press("Enter");
    await ui.press("End");
    await ui.type(" Ortiz");
    await ui.press("Enter");
    await waitForFile(ui, "Launch/Brief the sales team.md", (text) => /owner: "?Ines Ortiz/.test(text), "the owner written");
    expect(await ui.app.execute<string | null>("return document.activeElement?.dataset.key ?? null;")).toBe("owner");

    // Delete on a ticked checkbox writes false rather than removing the key.
    await ui.click(cell("Order sample boxes", "owner"));
    await ui.press("ArrowRight");
    await ui.press("ArrowRight");
    await ui.press("Delete");
    await waitForFile(ui, "Launch/Order sample boxes.md", (text) => text.includes("done: false"), "done: false written");

    // A new option typed into a select's picker is added in the first unused colour and set.
    await ui.click(cell("Brief the sales team", "status"));
    await ui.press("Enter");
    await ui.find(".crdb-picker__search");
    await ui.type("Someday");
    await ui.press("Enter");
    await waitForFile(ui, "Launch/Brief the sales team.md", (text) => /status: "?Someday/.test(text), "the new option set");
    expect(read(LAUNCH_DB)).toMatch(/value: Someday\n\s+color: purple/);

    // F2 on the Name column renames the file.
    await ui.click(cell("Newsletter draft", "status"));
    await ui.press("Home");
    await ui.press("F2");
    await ui.press("Control+a");
    await ui.type("Newsletter final");
    await ui.press("Enter");
    await ui.waitUntil(async () => onDisk("Launch/Newsletter final.md") && !onDisk("Launch/Newsletter draft.md"), { message: "the row renamed" });

    // Alt+Enter adds a subtask, edits its name, and the parent's badge counts it.
    await ui.click(cell("Shoot product photos", "owner"));
    await ui.press("Home");
    await ui.press("Alt+Enter");
    await ui.find('.crdb-table__td.is-editing input[aria-label="Name"]', { timeoutMs: 10_000 });
    await ui.press("Control+a");
    await ui.type("Book the studio");
    await ui.press("Enter");
    await waitForFile(ui, "Launch/Book the studio.md", (text) => text.includes("parent: \"[[Shoot product photos]]\"") || text.includes("parent: '[[Shoot product photos]]'"), "the subtask");
    await ui.waitUntil(`return document.querySelector('${cell("Shoot product photos", "title")} .crdb-progress')?.getAttribute("aria-label") === "0 of 1 subtasks done";`);
  });

  it("says how many rows a limit hides, except on a board", async () => {
    const ui = await start();
    await showDatabase(ui, "Chores/Chores.md");
    await ui.waitUntil(`return document.querySelector(".crdb-limit")?.textContent === "Showing 10 of 25 rows.";`);
    expect(await ui.app.execute<number>("return document.querySelectorAll('.crdb-table__row:not(.crdb-table__head)').length;")).toBe(10);
    await ui.click(await ui.byRole("tab", "Board"));
    await ui.find(".crdb-card");
    expect(await ui.app.execute<boolean>("return document.querySelector('.crdb-limit') === null;")).toBe(true);
  });
});

describe("database cells", () => {
  it("refuses letters in a number cell and keeps the value; clearing it on purpose removes it", async () => {
    const ui = await start();
    await showDatabase(ui, LAUNCH_DB);
    const row = "Launch/Write the press release.md";
    expect(read(row)).toContain("estimate: 6");

    await ui.click(cell("Write the press release", "estimate"));
    await ui.press("Enter");
    await ui.find('.crdb-table__td.is-editing input[type="number"]');
    await ui.press("Control+a");
    await ui.type("abc");
    await ui.press("Enter");
    await ui.waitUntil(noticeShown('"Estimate (h)" takes a number: the cell keeps its value.'));
    await new Promise((done) => setTimeout(done, 600));
    expect(read(row)).toContain("estimate: 6");
    expect(await ui.text(cell("Write the press release", "estimate"))).toBe("6");

    await ui.click(cell("Write the press release", "estimate"));
    await ui.press("Enter");
    await ui.find('.crdb-table__td.is-editing input[type="number"]');
    await ui.press("Control+a");
    await ui.press("Backspace");
    await ui.press("Enter");
    await waitForFile(ui, row, (text) => !text.includes("estimate:"), "the cleared value removed");
  });

  it("opens empty time blocks with times, names editors by label, and tells an empty target from a search without matches", async () => {
    mkdirSync(join(vault.root, "Plans"));
    mkdirSync(join(vault.root, "Empty"));
    writeFileSync(
      join(vault.root, "Plans/Plans.md"),
      [
        "---",
        "database:",
        "  properties:",
        "    meetingSlot: date-range",
        "    launchTask:",
        "      type: relation",
        "      target: Launch/Launch.md",
        "    emptyLink:",
        "      type: relation",
        "      target: Empty/Empty.md",
        "---",
        "",
      ].join("\n"),
    );
    writeFileSync(join(vault.root, "Empty/Empty.md"), "---\ndatabase: {}\n---\n");
    writeFileSync(join(vault.root, "Plans/Kickoff.md"), "---\nmeetingSlot: 2024-05-02\n---\n");
    writeFileSync(join(vault.root, "Plans/Review.md"), "");
    const ui = await start();
    await showDatabase(ui, "Plans/Plans.md");
    const plansCell = (title: string, key: string) => `.crdb-table__row[data-path="Plans/${title}.md"] [data-key="${key}"]`;

    // An empty time block starts with date-and-time fields; a stored date without a time starts "All day".
    await ui.doubleClick(plansCell("Review", "meetingSlot"));
    const range = await ui.find('[role="group"][aria-label="Meeting slot: start and end"]');
    expect(await ui.app.execute<string[]>("return [...arguments[0].querySelectorAll('input')].map((input) => input.type + ':' + (input.getAttribute('aria-label') ?? input.checked));", range)).toEqual([
      "datetime-local:Meeting slot start",
      "datetime-local:Meeting slot end (optional)",
      "checkbox:false",
    ]);
    await ui.press("Escape");
    await ui.doubleClick(plansCell("Kickoff", "meetingSlot"));
    await ui.find('[aria-label="Meeting slot start"][type="date"]');
    await ui.press("Escape");

    // A relation with rows to choose: a search that matches nothing says so, not that the target is empty.
    await ui.doubleClick(plansCell("Review", "launchTask"));
    await ui.find('.crdb-picker__search[aria-label="Launch task"]');
    expect(await ui.app.execute<number>("return document.querySelectorAll('.crdb-picker__item').length;")).toBe(7);
    await ui.type("zzz");
    await ui.waitUntil(`return document.querySelector(".crdb-picker__empty")?.textContent === "Nothing matches the search";`);
    await ui.press("Escape");
    await ui.doubleClick(plansCell("Review", "emptyLink"));
    await ui.waitUntil(`return document.querySelector(".crdb-picker__empty")?.textContent === "The target database has no rows";`);
    await ui.press("Escape");
  });

  it("keeps the table compact on the phone layout", async () => {
    const ui = await start();
    await showDatabase(ui, LAUNCH_DB);
    const columns = () => ui.app.execute<string>("return document.querySelector('.crdb-table').style.getPropertyValue('--crdb-cols');");
    expect(await columns()).toMatch(/^minmax\(200px, 1\.6fr\) minmax\(140px, 1fr\)/);
    await ui.app.session.setWindowRect({ width: 600, height: 800 });
    await ui.waitUntil(`return document.querySelector('.crdb[data-phone]') !== null;`, { message: "the phone layout" });
    expect(await columns()).toMatch(/^minmax\(140px, 1\.6fr\) minmax\(110px, 1fr\)/);
    expect(await ui.app.execute<boolean>("return document.querySelector('.crdb-table').classList.contains('is-compact');")).toBe(true);
  });
});

describe("a long database table", () => {
  const LONG_ROWS = 400;

  function writeLongDatabase(): void {
    mkdirSync(join(vault.root, "Long"));
    writeFileSync(join(vault.root, "Long/Long.md"), "---\ndatabase:\n  properties:\n    size: number\n    note: text\n  views:\n    - { name: All, kind: table, limit: 350 }\n---\n");
    for (let n = 1; n <= LONG_ROWS; n += 1) {
      // Every seventh size is text, so the column holds mixed types.
      const size = n % 7 === 0 ? `"size ${n}"` : String(n * 3);
      writeFileSync(join(vault.root, `Long/Row ${String(n).padStart(3, "0")}.md`), `---\nsize: ${size}\nnote: row ${n}\n---\n`);
    }
  }

  const current = (ui: PageUi) =>
    ui.app.execute<{ index: string | null; path: string | null; key: string | null }>(
      "const cell = document.activeElement; const row = cell?.closest('[aria-rowindex]'); return { index: row?.getAttribute('aria-rowindex') ?? null, path: row?.dataset.path ?? null, key: cell?.dataset.key ?? null };",
    );

  it("draws the rows in view, counts every row, and reaches any row from the keyboard", async () => {
    writeLongDatabase();
    const ui = await start();
    await showDatabase(ui, "Long/Long.md");
    await ui.waitUntil(`return document.querySelector(".crdb-limit")?.textContent === "Showing 350 of 400 rows.";`);
    expect(await ui.app.execute<string>("return document.querySelector('.crdb-table').getAttribute('aria-rowcount');")).toBe("351");
    const drawn = await ui.app.execute<number>("return document.querySelectorAll('.crdb-table__row[data-path]').length;");
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(350);

    await ui.click('.crdb-table__row[aria-rowindex="2"] [data-key="note"]');
    await ui.press("Control+End");
    await ui.waitUntil(async () => (await current(ui)).index === "351", { message: "the last row focused" });
    expect(await current(ui)).toEqual({ index: "351", path: "Long/Row 350.md", key: "note" });
    await ui.press("PageUp");
    await ui.waitUntil(async () => (await current(ui)).index === "341", { message: "ten rows up" });
    await ui.press("Control+Home");
    await ui.waitUntil(async () => (await current(ui)).index === "2", { message: "the first cell" });
    expect(await current(ui)).toEqual({ index: "2", path: "Long/Row 001.md", key: "title" });

    // Scrolled far away by the wheel, the keys still act on the current cell and bring it back.
    await ui.app.execute("document.querySelector('.crdb-body').scrollTop = 9000;");
    await ui.waitUntil("return document.querySelector('.crdb-table__row[aria-rowindex=\"2\"]') === null;", { message: "the first row no longer drawn" });
    await ui.press("ArrowDown");
    await ui.waitUntil(async () => (await current(ui)).index === "3", { message: "the second row focused" });
    expect((await current(ui)).path).toBe("Long/Row 002.md");
    await ui.press("F2");
    await ui.find('.crdb-table__row[aria-rowindex="3"] .crdb-table__td.is-editing input');
    await ui.press("Escape");
  });

  it("sorts a column of mixed types and shows the new order from the top", async () => {
    writeLongDatabase();
    const ui = await start();
    await showDatabase(ui, "Long/Long.md");
    await ui.click(await ui.byRole("button", "Size column options"));
    await ui.click(await ui.byRole("menuitemcheckbox", "Sort descending"));
    await waitForFile(ui, "Long/Long.md", (text) => /direction: desc/.test(text), "the sort");
    // The limit keeps the first 350 rows of the sorted order: the largest size, 400 × 3, comes first.
    await ui.waitUntil(`return document.querySelector('.crdb-table__row[aria-rowindex="2"] [data-key="size"]')?.textContent === "1,200";`, {
      message: "the largest size first",
    });
    expect(await ui.app.execute<string>("return document.querySelector('.crdb-table__row[aria-rowindex=\"2\"]').dataset.path;")).toBe("Long/Row 400.md");
    expect(await ui.app.execute<string>("return document.querySelector('.crdb-table').getAttribute('aria-rowcount');")).toBe("351");
  });
});

describe("database layouts", () => {
  it("moves cards between board columns by drag and by Alt+ArrowRight", async () => {
    const ui = await start();
    await showDatabase(ui, LAUNCH_DB, "Board");
    const input = await screenInput(ui.app);
    const card = '.crdb-card[data-path="Launch/Brief the sales team.md"]';
    const file = join(vault.root, "Launch/Brief the sales team.md");

    // Dropped on its own column: nothing is written.
    const before = statSync(file).mtimeMs;
    await input.drag(card, '.crdb-col[data-group="Idea"] .crdb-col__head');
    await ui.settle();
    await new Promise((done) => setTimeout(done, 600));
    expect(statSync(file).mtimeMs).toBe(before);

    await input.drag(card, '.crdb-col[data-group="Planned"] .crdb-col__new');
    await waitForFile(ui, "Launch/Brief the sales team.md", (text) => /status: "?Planned/.test(text), "the dragged card's status");

    await ui.click('.crdb-card[data-path="Launch/Newsletter draft.md"] .crdb-card__title');
    await showDatabase(ui, LAUNCH_DB, "Board");
    await ui.app.execute(`document.querySelector('.crdb-card[data-path="Launch/Newsletter draft.md"]').focus();`);
    await ui.press("Alt+ArrowRight");
    await waitForFile(ui, "Launch/Newsletter draft.md", (text) => /status: "?In progress/.test(text), "the card one column on");
  });

  it("moves calendar entries, adds rows on days and pages months", async () => {
    const ui = await start();
    await showDatabase(ui, LAUNCH_DB, "Calendar");
    const entry = '.crdb-cal__entry[data-entry="Launch/Shoot product photos.md"]';
    await ui.find(entry);
    const before = read("Launch/Shoot product photos.md").match(/due: "?(\d{4}-\d{2}-\d{2})T09:30/)![1];
    await ui.app.execute(`document.querySelector('${entry}').focus();`);
    await ui.press("Alt+ArrowRight");
    const next = new Date(`${before}T12:00:00`);
    next.setDate(next.getDate() + 1);
    const expected = `${next.getFullYear()}-${String(next.getMonth() + 1).padStart(2, "0")}-${String(next.getDate()).padStart(2, "0")}T09:30`;
    await waitForFile(ui, "Launch/Shoot product photos.md", (text) => text.includes(expected), "the entry a day later with its time");

    // A click on an empty day makes a row dated that day.
    const emptyDay = await ui.app.execute<string>(
      "return [...document.querySelectorAll('.crdb-cal__day:not(.is-outside)')].find((day) => day.querySelector('.crdb-cal__entry') === null).dataset.day;",
    );
    await ui.click(`[data-day="${emptyDay}"] .crdb-cal__num`);
    await waitForFile(ui, "Launch/Untitled.md", (text) => text.includes(`due: ${emptyDay}`) || text.includes(`due: "${emptyDay}"`), "the new row on the clicked day");

    // PageDown keeps the day of month, at most the 28th.
    const title = await ui.text(".crdb-cal__month");
    await ui.app.execute(`document.querySelector('[data-day="${emptyDay}"]').focus();`);
    await ui.press("PageDown");
    await ui.waitUntil(`return document.querySelector(".crdb-cal__month").textContent !== ${JSON.stringify(title)};`);
    const selected = await ui.app.execute<string>("return document.activeElement.dataset.day;");
    expect(Number(selected.slice(8))).toBe(Math.min(Number(emptyDay.slice(8)), 28));
  });

  it("asks for a group-by property and never loads a remote cover", async () => {
    const definition = read(LAUNCH_DB).replace("{ name: Board, kind: board, groupBy: status,", "{ name: Board, kind: board, groupBy: gone,");
    writeFileSync(join(vault.root, LAUNCH_DB), definition.replace("    site: url\n", "    site: url\n    picture: text\n").replace("{ name: Gallery, kind: gallery,", "{ name: Gallery, kind: gallery, cover: picture,"));
    writeFileSync(join(vault.root, "Launch/Remote cover.md"), '---\npicture: "https://x/y.png"\n---\n');
    const ui = await start();
    await showDatabase(ui, LAUNCH_DB, "Board");
    await ui.find(".crdb-choose");
    expect(await ui.text(".crdb-choose")).toContain("Choose how to group the board");
    await ui.app.execute(`const select = document.querySelector('.crdb-choose select'); select.value = "priority"; select.dispatchEvent(new Event("change", { bubbles: true }));`);
    await waitForFile(ui, LAUNCH_DB, (text) => /groupBy: priority/.test(text), "groupBy written");

    await showDatabase(ui, LAUNCH_DB, "Gallery");
    const cover = '.crdb-gcard[data-path="Launch/Remote cover.md"] .crdb-cover';
    await ui.find(cover);
    expect(await ui.app.execute<string>(`return document.querySelector('${cover}').textContent;`)).toBe("RC");
    expect(await ui.app.execute<number>("return document.querySelectorAll('.crdb-gallery img').length;")).toBe(0);
  });
});

describe("database settings", () => {
  it("edits filters, sorts, views and property keys without YAML", async () => {
    const ui = await start();
    await showDatabase(ui, LAUNCH_DB);

    await ui.click(await ui.byRole("button", /^Filter/, { within: await ui.find(".crdb-controls") }));
    const addButton = async () => ui.byRole("button", "Add", { within: await ui.find(".crdb-pop") });
    await ui.settle();
    const firstAdd = await ui.rect(await addButton());
    await ui.click(await addButton());
    await waitForFile(ui, LAUNCH_DB, (text) => /filter:\n\s+property: status/.test(text), "one condition");
    await ui.waitUntil(`return document.querySelectorAll('.crdb-pop [aria-label="Remove condition"]').length === 1;`);
    await ui.settle();
    // A row added does not move the panel: a second click where the first one was lands on "Add" again.
    expect(await ui.rect(await addButton())).toEqual(firstAdd);
    await ui.click(await addButton());
    await waitForFile(ui, LAUNCH_DB, (text) => /filter:\n\s+and:/.test(text), "an and-group");
    // The popover redraws from the definition read back: wait for both rows before removing the first.
    await ui.waitUntil(`return document.querySelectorAll('.crdb-pop [aria-label="Remove condition"]').length === 2;`);
    await ui.settle();
    expect(await ui.rect(await addButton())).toEqual(firstAdd);
    await ui.click((await ui.allByRole("button", "Remove condition"))[0]!);
    await waitForFile(ui, LAUNCH_DB, (text) => /filter:\n\s+property: status/.test(text) && !/and:/.test(text), "the bare condition");
    await ui.press("Escape");

    // "Sort descending" from a column's menu.
    await ui.click(await ui.byRole("button", "Owner column options"));
    await ui.click(await ui.byRole("menuitemcheckbox", "Sort descending"));
    await waitForFile(ui, LAUNCH_DB, (text) => /sort:\n\s+- property: owner\n\s+direction: desc/.test(text), "the sort");

    // Deleting the default view makes the first remaining one default.
    await ui.click(await ui.byRole("button", "Table view options"));
    await ui.click(await ui.byRole("menuitem", "Delete view"));
    await waitForFile(ui, LAUNCH_DB, (text) => /defaultView: Board/.test(text) && !/name: Table/.test(text), "the default view moved");

    // A property key renamed rewrites the rows; one clashing with another key is refused.
    await ui.click(await ui.byRole("button", "Database options"));
    await ui.click(await ui.byRole("menuitem", "Edit properties…"));
    const ownerKey = await ui.byRole("textbox", "Key of Owner");
    await ui.click(ownerKey);
    await ui.press("Control+a");
    await ui.type("lead");
    await ui.press("Enter");
    await ui.waitUntil(noticeShown('Renamed "owner" to "lead" on 7 rows'));
    await waitForFile(ui, "Launch/Brief the sales team.md", (text) => /lead: "?Ines/.test(text) && !text.includes("owner:"), "the row rewritten");
    const dueKey = await ui.byRole("textbox", "Key of Due");
    await ui.click(dueKey);
    await ui.press("Control+a");
    await ui.type("status");
    await ui.press("Enter");
    await ui.waitUntil(noticeShown('Could not rename "due": A property named "status" already exists'));
    await ui.waitUntil(`return document.querySelector('[aria-label="Key of Due"]').value === "due";`);
  });

  it("keeps an unknown type, an unreadable filter and an unknown colour of a hand-written definition through a view change", async () => {
    const handWritten = [
      "---",
      "database:",
      "  version: 1",
      "  properties:",
      "    score:",
      "      type: formula",
      "      expression: estimate * 2",
      "    status:",
      "      type: select",
      "      options:",
      "        - value: Idea",
      "          color: chartreuse",
      "        - value: Done",
      "          color: green",
      "  views:",
      "    - name: Table",
      "      kind: table",
      "      filter:",
      "        property: status",
      "        op: resembles",
      "        value: Idea",
      "  defaultView: Table",
      "---",
      "The hand-written plan.",
      "",
    ].join("\n");
    writeFileSync(join(vault.root, "Launch/Plan.md"), handWritten);
    const ui = await start();
    await showDatabase(ui, "Launch/Plan.md");
    const problems = await ui.app.execute<string>("return document.querySelector('.crdb-head__problems')?.textContent ?? '';");
    expect(problems).toMatch(/^[3-9] problems in the database settings$/);

    await ui.click(await ui.byRole("button", "Status column options"));
    await ui.click(await ui.byRole("menuitemcheckbox", "Sort descending"));
    await waitForFile(ui, "Launch/Plan.md", (text) => /sort:\n\s+- property: status\n\s+direction: desc/.test(text), "the sort");

    const written = read("Launch/Plan.md");
    expect(written.replace(/\n\s+sort:\n\s+- property: status\n\s+direction: desc/, "")).toBe(handWritten);
    // The engine reads the file back with every refused part, and the view shows the same problems.
    await ui.waitUntil(`return ${SESSION}.vault.getNote("Launch/Plan.md").frontmatter.database.views[0].sort !== undefined;`);
    await ui.waitUntil(`return document.querySelector(".crdb-head__problems")?.textContent === ${JSON.stringify(problems)};`);
  });

  it("offers to clear a nested filter", async () => {
    writeFileSync(
      join(vault.root, LAUNCH_DB),
      read(LAUNCH_DB).replace("{ name: Table, kind: table,", "{ name: Table, kind: table, filter: { or: [{ property: status, op: eq, value: Idea }, { property: done, op: eq, value: true }] },"),
    );
    const ui = await start();
    await showDatabase(ui, LAUNCH_DB);
    await ui.click(await ui.byRole("button", "Filter (1)"));
    expect(await ui.app.execute<string>("return document.querySelector('.crdb-pop').textContent;")).toContain("This view uses a nested filter written in the note.");
    await ui.click(await ui.byRole("button", "Clear filter"));
    await waitForFile(ui, LAUNCH_DB, (text) => !/\bor:/.test(text) && !/filter:/.test(text), "the filter cleared");
  });
});

describe("database commands", () => {
  it("adds the CRM bundle twice from the template gallery", async () => {
    const ui = await start();
    for (const folder of ["CRM", "CRM 2"]) {
      await ui.click(await ui.byRole("button", "Open template gallery"));
      await ui.click(await ui.byRole("radio", "Work"));
      await ui.click(await ui.byRole("button", "Use the CRM template"));
      await ui.find(".crtg-hint");
      expect(await ui.app.execute<string>("return document.querySelector('.crtg select').selectedOptions[0].textContent;")).toBe("Vault root");
      await ui.click(await ui.byRole("button", "Add to vault"));
      await ui.waitUntil(`return window.__corvaneAutomation.toasts().some((toast) => /^Added "CRM" \\(\\d+ notes\\) to the vault root$/.test(toast.message));`);
      await ui.waitUntil(async () => onDisk(`${folder}/Deals/Deals.md`), { message: folder });
      await ui.waitUntil(`return document.querySelector('.crdb-head__title')?.textContent === "Clients";`);
    }
    expect(read("CRM 2/Deals/Deals.md")).toContain("target: CRM 2/Clients/Clients.md");
  });

  it("makes new databases and turns a plain note into one", async () => {
    const ui = await start();
    await ui.app.execute(`${SESSION}.workspace.openFile("Projects/Plan.md");`);
    await ui.waitUntil(`return ${SESSION}.workspace.activeFile() === "Projects/Plan.md";`);
    await ui.app.execute(`void ${SESSION}.commands.run("database:new");`);
    await ui.waitUntil(async () => onDisk("Projects/Untitled database/Untitled database.md"), { message: "the first database" });
    await ui.find(".crdb-tabs");
    await ui.app.execute(`${SESSION}.workspace.openFile("Projects/Plan.md");`);
    await ui.app.execute(`void ${SESSION}.commands.run("database:new");`);
    await ui.waitUntil(async () => onDisk("Projects/Untitled database 2/Untitled database 2.md"), { message: "the second database" });
    await ui.waitUntil(`return document.querySelector('.crdb-head__title')?.textContent === "Untitled database 2";`);
    expect(await ui.app.execute<boolean>(`return ${SESSION}.commands.isAvailable("database:open-as-database");`)).toBe(false);

    await ui.app.execute(`${SESSION}.workspace.openFile("Sketch.canvas");`);
    await ui.waitUntil(`return ${SESSION}.workspace.activeFile() === "Sketch.canvas";`);
    expect(await ui.app.execute<boolean>(`return ${SESSION}.commands.isAvailable("database:open-as-database");`)).toBe(false);

    await ui.app.execute(`${SESSION}.workspace.openFile("Projects/Plan.md");`);
    await ui.waitUntil(`return ${SESSION}.workspace.activeFile() === "Projects/Plan.md";`);
    await ui.app.execute(`void ${SESSION}.commands.run("database:open-as-database");`);
    await ui.click(await ui.byRole("button", "Turn into a database", { timeoutMs: 10_000 }));
    await waitForFile(ui, "Projects/Plan.md", (text) => /database:\n\s+version: 1/.test(text) && /name: All\n\s+kind: table/.test(text), "the definition");
    expect(read("Projects/Plan.md")).toContain("A plain note.");
    await ui.find(".crdb-tabs");
  });
});
