// The crash draft of a note in the real window: once offered after a crash it
// stays on disk while the user looks elsewhere, closes the window and comes
// back, until "Recover unsaved changes" brings its text back.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { programPid, waitForExit, type DesktopApp } from "./support/app";
import { closeNoteApp, editorText, makeNoteVault, openNote, waitForValue, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";
import { startWindowManager, xdotool, type WindowManager } from "./support/xdotool";
import { spawn, type ChildProcess } from "node:child_process";

let vault: NoteVault;
let app: DesktopApp | null = null;
let windowManager: WindowManager | null = null;
let otherWindow: ChildProcess | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  otherWindow?.kill();
  otherWindow = null;
  await windowManager?.stop();
  windowManager = null;
  vault?.remove();
});

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** The draft file of a note: a 32-bit FNV-1a hash of its path over UTF-16 code units. */
function draftFile(notePath: string): string {
  let hash = 2166136261;
  for (let i = 0; i < notePath.length; i++) {
    hash ^= notePath.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return `.corvane/drafts/${hash.toString(16).padStart(8, "0")}.json`;
}

function draftText(): string | null {
  const file = join(vault.root, draftFile("Plan.md"));
  return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as { text: string }).text : null;
}

/** Types into "Plan.md" without a pause long enough for the autosave, until a draft is on disk, then kills the program. */
async function crashWhileTyping(): Promise<string> {
  const opened = await openNote(vault, "Plan.md");
  app = opened.app;
  await opened.ui.click(".cr-md-cm .cm-content");
  await opened.ui.press("Ctrl+End");
  const started = Date.now();
  while (draftText() === null) {
    if (Date.now() - started > 3_500) throw new Error("no draft was written while typing");
    await opened.ui.type("x");
    await sleep(150);
  }
  const pid = programPid(vault.configHome);
  if (pid === null) throw new Error("the program's process was not found");
  process.kill(pid, "SIGKILL");
  await closeNoteApp(app);
  app = null;
  expect(vault.read("Plan.md")).toBe("base");
  return draftText()!;
}

/** Starts the program again on the vault and waits for the draft banner. */
async function reopen(): Promise<PageUi> {
  const again = await openNote(vault, "Plan.md", { fresh: false });
  app = again.app;
  const banner = await again.ui.find(".cr-banner-info");
  expect(await again.ui.text(banner)).toMatch(/^Unsaved changes from .+ were found\. The app closed before they were written to the file\./);
  expect(await editorText(app)).toBe("base");
  return again.ui;
}

async function closeWindow(): Promise<void> {
  await app!.execute("window.__CORVANE__.close();");
  await waitForExit(app!);
  await closeNoteApp(app);
  app = null;
}

async function recover(ui: PageUi, drafted: string): Promise<void> {
  await ui.click(await ui.byRole("button", "Recover unsaved changes"));
  expect(await editorText(app!)).toBe(drafted);
  await waitForValue(() => vault.read("Plan.md"), drafted);
  await waitForValue(() => draftText(), null);
  expect(await ui.hasRole("button", "Recover unsaved changes")).toBe(false);
}

describe("a crash draft in the window", () => {
  it("is still offered after the window lost the focus to another one and was closed", async () => {
    vault = makeNoteVault({ "Plan.md": "base" });
    const drafted = await crashWhileTyping();
    expect(drafted).toMatch(/^basex+$/);

    windowManager = await startWindowManager();
    let ui = await reopen();
    await app!.execute("window.__blurs = 0; window.addEventListener('blur', () => window.__blurs++);");
    const main = (await xdotool("search", "--onlyvisible", "--name", "Corvane")).trim().split("\n")[0]!;
    otherWindow = spawn("xmessage", ["-name", "elsewhere", "Another window"], { stdio: "ignore" });
    let other = "";
    await ui.waitUntil(async () => {
      other = (await xdotool("search", "--onlyvisible", "--name", "elsewhere").catch(() => "")).trim().split("\n")[0] ?? "";
      return other !== "";
    });
    await xdotool("windowactivate", "--sync", other);
    await ui.waitUntil("return window.__blurs > 0 && !document.hasFocus();", { message: "the window never lost the focus" });
    // The flush that focus loss starts has had time to save and finish.
    await sleep(1_000);
    expect(draftText()).toBe(drafted);
    await xdotool("windowactivate", "--sync", main);
    await ui.waitUntil("return document.hasFocus();", { message: "the window never got the focus back" });
    expect(await ui.hasRole("button", "Recover unsaved changes")).toBe(true);

    await closeWindow();
    expect(draftText()).toBe(drafted);
    expect(vault.read("Plan.md")).toBe("base");
    ui = await reopen();
    await recover(ui, drafted);
  });

  it("is still offered after a plain close", async () => {
    vault = makeNoteVault({ "Plan.md": "base" });
    const drafted = await crashWhileTyping();
    await reopen();
    await closeWindow();
    expect(draftText()).toBe(drafted);
    const ui = await reopen();
    await recover(ui, drafted);
  });
});
