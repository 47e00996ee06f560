// @vitest-environment jsdom
import { createAppPlatform, formatDate, uiStore, type QueuedConfirm } from "@corvane/core";
import { detectPlatform, isNotePath } from "@corvane/shared-types";
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SessionProvider } from "../src/session/SessionProvider";
import { openSession, type Session } from "../src/session/session";
import { SettingsModal } from "../src/settings";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";
import { render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
let session: Session | null = null;
afterEach(async () => {
  act(() => uiStore.closeSettings());
  for (const dialog of uiStore.getState().dialogs) act(() => (dialog as QueuedConfirm).resolve(false));
  view?.unmount();
  view = null;
  await session?.dispose().catch(() => undefined);
  session = null;
  document.body.innerHTML = "";
  notices.show.mockClear();
});

const notices = { show: vi.fn() };
const flush = async () => {
  for (let round = 0; round < 5; round += 1) await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
};

async function mount(files: Record<string, string>, section: string, saveFile?: () => Promise<boolean>): Promise<Session> {
  const vault = memoryVault("a", files);
  const platform = createAppPlatform({
    host: memoryHost([vault]).host,
    info: detectPlatform(),
    config: memoryConfig().store,
    window: null,
    saveFile: saveFile ?? (async () => true),
  });
  session = await openSession(await platform.openVault("a"), platform, { notices });
  view = render(
    <SessionProvider session={session}>
      <SettingsModal />
    </SessionProvider>,
  );
  await openAt(section);
  return session;
}

/** Opens the dialog at a page and waits for the page's code (loaded on demand) to draw it. */
async function openAt(section: string): Promise<void> {
  act(() => uiStore.closeSettings());
  act(() => uiStore.openSettings(section));
  for (let waited = 0; !document.querySelector("#st-panel .cr-settings-section"); waited += 1) {
    if (waited > 200) throw new Error(`the page ${section} did not draw`);
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  await flush();
}

const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>("#st-panel button")].find((each) => each.textContent === text)!;
const rowOf = (label: string) => [...document.querySelectorAll<HTMLElement>("#st-panel [role=group]")].find((row) => row.querySelector(".cr-setting-row__label")?.textContent === label)!;
const lastNotice = () => notices.show.mock.calls.at(-1)?.[0];
async function click(element: HTMLElement): Promise<void> {
  act(() => element.click());
  await flush();
}
async function answer(value: boolean): Promise<QueuedConfirm> {
  const dialog = uiStore.getState().dialogs.at(-1) as QueuedConfirm;
  act(() => dialog.resolve(value));
  await flush();
  return dialog;
}
function typeInto(input: HTMLInputElement, text: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    input.focus();
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("the daily notes and templates pages", () => {
  it("previews every format as formatDate writes it, says invalid format for an empty one, and keeps a missing template selected", async () => {
    const { settings } = await mount({ "Welcome.md": "", "Templates/Day.md": "# {{date}}" }, "daily-notes");
    act(() => settings.update({ dailyNotes: { templatePath: "Templates/Gone.md" } }));
    await flush();
    const preview = () => document.querySelector("[data-testid=date-format-preview]")!.textContent;
    const field = document.querySelector<HTMLInputElement>('[aria-label="Date format"]')!;
    expect(preview()).toMatch(/^\d{4}-\d\d-\d\d$/);
    typeInto(field, "YYYY-MM");
    expect(preview()).toBe(formatDate(new Date(), "YYYY-MM"));
    typeInto(field, "[Week] WW");
    expect(preview()).toBe(`Week ${formatDate(new Date(), "WW")}`);
    act(() => field.blur());
    expect(settings.get().dailyNotes.format).toBe("[Week] WW");
    typeInto(field, "  ");
    expect(preview()).toBe("invalid format");
    act(() => field.blur());
    expect(field.value).toBe("[Week] WW");
    const select = document.querySelector<HTMLSelectElement>('[aria-label="Daily note template"]')!;
    expect([...select.options].map((option) => option.textContent)).toEqual(["None (empty note)", "Day", "Templates/Gone.md (missing)"]);
    expect(select.value).toBe("Templates/Gone.md");
  });

  it("adds the built-in templates once and has nothing to add the second time", async () => {
    const { vault } = await mount({ "Welcome.md": "" }, "templates");
    await click(button("Add built-in templates"));
    expect(lastNotice()).toBe("Added 9 templates.");
    expect(vault.allFiles().filter((file) => file.path.startsWith("Templates/") && isNotePath(file.path))).toHaveLength(9);
    expect(button("Add built-in templates").disabled).toBe(true);
    expect(rowOf("Built-in templates").textContent).toContain("All built-in templates are in your folder.");
  });
});

describe("the backup and import and export pages", () => {
  it("asks about 1 item and 2 items before emptying the trash", async () => {
    const { vault } = await mount({ "Welcome.md": "", "a.md": "a", "b.md": "b" }, "backup");
    await vault.trash("a.md");
    await openAt("backup");
    await click(button("Empty trash"));
    expect((await answer(false)).opts.message).toBe("Permanently delete 1 item? This cannot be undone.");
    expect(await vault.listTrash()).toHaveLength(1);
    await vault.trash("b.md");
    await openAt("backup");
    await click(button("Empty trash"));
    expect((await answer(true)).opts.message).toBe("Permanently delete 2 items? This cannot be undone.");
    expect(lastNotice()).toBe("Deleted 2 items permanently.");
    expect(await vault.listTrash()).toHaveLength(0);
    expect(document.querySelector("#st-panel .cr-empty__title")!.textContent).toBe("The trash is empty");
  });

  it("asks before restoring over files and writes nothing when cancelled", async () => {
    const { vault, platform } = await mount({ "Welcome.md": "old" }, "backup");
    const backup = await vault.createBackup();
    const before = await vault.fs.readText("Welcome.md");
    platform.pickZipFile = async () => ({ data: backup.data, label: "<b>old</b>.zip" });
    const select = document.querySelector<HTMLSelectElement>('[aria-label="Restore mode"]')!;
    act(() => {
      select.value = "overwrite";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await click(button("Choose backup..."));
    const asked = await answer(false);
    expect(asked.opts.title).toBe("Overwrite files?");
    expect(asked.opts.message).toContain('"<b>old</b>.zip"');
    expect(await vault.fs.readText("Welcome.md")).toBe(before);
  });

  it("spins only the button of the action that runs: a .zip import, a trash entry's restore and delete", async () => {
    const { vault, platform } = await mount({ "Welcome.md": "", "a.md": "a", "b.md": "b" }, "import-export");
    const busy = () => [...document.querySelectorAll<HTMLButtonElement>("#st-panel button[aria-busy=true]")].map((each) => each.textContent);
    let pick!: (picked: null) => void;
    platform.pickZipFile = () => new Promise((done) => (pick = done));
    await click(button("Choose .zip..."));
    expect(busy()).toEqual(["Choose .zip..."]);
    expect(button("Choose folder...").disabled).toBe(true);
    pick(null);
    await flush();
    expect(busy()).toEqual([]);

    await vault.trash("a.md");
    await vault.trash("b.md");
    await openAt("backup");
    const entries = () => [...document.querySelectorAll<HTMLElement>('#st-panel [aria-label="Trash"] li')];
    const entryButton = (path: string, text: string) =>
      [...entries().find((entry) => entry.textContent!.startsWith(path))!.querySelectorAll("button")].find((each) => each.textContent === text)!;
    let restoreGate!: () => void;
    const restore = vault.restoreFromTrash.bind(vault);
    vi.spyOn(vault, "restoreFromTrash").mockImplementation(async (id) => {
      await new Promise<void>((done) => (restoreGate = done));
      return restore(id);
    });
    await click(entryButton("b.md", "Restore"));
    expect(busy()).toEqual(["Restore"]);
    expect(entryButton("b.md", "Restore").getAttribute("aria-busy")).toBe("true");
    expect(button("Choose backup...").getAttribute("aria-busy")).toBeNull();
    restoreGate();
    await flush();
    expect(lastNotice()).toBe('Restored "b.md".');
    expect(busy()).toEqual([]);

    await click(entryButton("a.md", "Delete"));
    expect(busy()).toEqual(["Delete"]);
    expect(entryButton("a.md", "Delete").getAttribute("aria-busy")).toBe("true");
    await answer(false);
    expect(busy()).toEqual([]);
  });

  it("shows the publish section only while web publishing is on, and builds the site zip under its name", async () => {
    const saved: string[] = [];
    const { settings, platform } = await mount({ "Welcome.md": "# Welcome\n", "Second.md": "two" }, "import-export");
    platform.saveFile = async (name) => {
      saved.push(name);
      return true;
    };
    expect(document.querySelector("#st-panel")!.textContent).toContain("Publish as website");
    await click(button("Build .zip"));
    expect(saved).toEqual([`${session!.vault.name} website.zip`]);
    expect(document.querySelector('[aria-label="Website"] .st-report__lead')!.textContent).toBe("2 pages built.");
    act(() => settings.update({ modules: { "web-publish": false } }));
    await flush();
    expect(document.querySelector("#st-panel")!.textContent).not.toContain("Publish as website");
  });

  it("refuses to import the open vault's own folder and leaves it open", async () => {
    const { platform, ref, vault } = await mount({ "Welcome.md": "" }, "import-export");
    const release = vi.fn(async () => undefined);
    platform.pickImportFolder = async () => ({ fs: vault.fs, label: "Same", id: ref.id, release });
    await click(button("Choose folder..."));
    expect(lastNotice()).toBe("Import failed: This folder is the open vault.");
    expect(release).toHaveBeenCalledTimes(1);
    expect(document.querySelector('[aria-label="Import report"]')).toBeNull();
  });
});
